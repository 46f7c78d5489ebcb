#include "kit/printer.h"

#include "kit/messages.h"
#include "kit/pagepreview.h"
#include "kit/pdftarget.h"
#include "kit/printerdevices.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QtEndian>
#include <cmath>

namespace pemk::kit {

namespace {

// A4 in logical dots.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;

int mmToDots(double mm) { return int(std::lround(mm * kPrinterDpi / 25.4)); }

} // namespace

QFont toQFont(const PrinterFont& f)
{
    QFont q(f.installedFamily());
    q.setPixelSize(std::max(1, f.pixelHeight()));
    // A face named bold ("Britannic Bold") is drawn bold.
    q.setBold(f.bold || f.family.contains(QStringLiteral("bold"), Qt::CaseInsensitive));
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setKerning(false);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setStyleStrategy(QFont::PreferOutline);
    return q;
}

namespace {

// The font's average character width as the font file states it (OS/2
// xAvgCharWidth): what a character width asked for a font is measured against.
double designAverageWidth(const QFont& q, const QFontMetricsF& fm)
{
    const QRawFont raw = QRawFont::fromFont(q);
    if (raw.isValid()) {
        const QByteArray os2 = raw.fontTable("OS/2");
        const QByteArray head = raw.fontTable("head");
        if (os2.size() >= 4 && head.size() >= 20) {
            const auto avg = qFromBigEndian<qint16>(os2.constData() + 2);
            const auto units = qFromBigEndian<quint16>(head.constData() + 18);
            if (avg > 0 && units > 0)
                return double(avg) * q.pixelSize() / units;
        }
    }
    return fm.averageCharWidth();
}

QString alignName(Align a)
{
    switch (a) {
    case Align::Left: return QStringLiteral("left");
    case Align::Right: return QStringLiteral("right");
    case Align::Center: return QStringLiteral("center");
    }
    return {};
}

} // namespace

// ---- fonts ----

PrinterFont PrinterFont::make(const QString& family, int width, double heightPt, bool bold, bool italic,
                              bool underline)
{
    PrinterFont f;
    f.family = family;
    f.width = std::max(0, width);
    f.heightPt = std::abs(heightPt);
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    return f;
}

int PrinterFont::pixelHeight() const { return int(std::lround(heightPt * kPrinterDpi / 72.0)); }

QString PrinterFont::installedFamily() const
{
    const QString f = family.trimmed().toLower();
    if (f == u"courier new" || f == u"courier" || f == u"lucida console")
        return QStringLiteral("Liberation Mono");
    if (f == u"times new roman" || f == u"times" || f == u"britannic bold")
        return QStringLiteral("Liberation Serif");
    if (f.startsWith(u"liberation"))
        return family.trimmed();
    // Arial, Verdana, MS Sans Serif and anything else: the sans face.
    return QStringLiteral("Liberation Sans");
}

FontMetrics::FontMetrics(const PrinterFont& font) : font_(font)
{
    const QFont q = toQFont(font);
    const QFontMetricsF fm(q);
    ascent_ = fm.ascent();
    descent_ = fm.descent();
    if (font.width > 0) {
        const double natural = designAverageWidth(q, fm);
        if (natural > 0)
            stretch_ = font.width / natural;
    }
}

double FontMetrics::textWidth(const QString& text) const
{
    return QFontMetricsF(toQFont(font_)).horizontalAdvance(text) * stretch_;
}

QString describe(const DrawOp& op)
{
    struct V {
        QString operator()(const TextOp& t) const
        {
            return QStringLiteral("text %1 %2 \"%3\" %4 %5pt w%6%7%8%9 %10 %11")
                .arg(t.row).arg(t.col).arg(t.text, t.font.family).arg(t.font.heightPt).arg(t.font.width)
                .arg(t.font.bold ? " bold" : "", t.font.italic ? " italic" : "",
                     t.font.underline ? " underline" : "")
                .arg(alignName(t.align)).arg(t.width);
        }
        QString operator()(const LineOp& l) const
        {
            return QStringLiteral("line %1 %2 %3 %4 w%5").arg(l.top).arg(l.left).arg(l.bottom).arg(l.right).arg(l.pen.width);
        }
        QString operator()(const BoxOp& b) const
        {
            return QStringLiteral("box %1 %2 %3 %4 w%5").arg(b.top).arg(b.left).arg(b.bottom).arg(b.right).arg(b.pen.width);
        }
        QString operator()(const FillOp& f) const
        {
            return QStringLiteral("fill %1 %2 %3 %4 %5").arg(f.top).arg(f.left).arg(f.bottom).arg(f.right).arg(f.color.name());
        }
        QString operator()(const BitmapOp& b) const
        {
            return QStringLiteral("bitmap %1 %2 %3 %4 \"%5\"").arg(b.row).arg(b.col).arg(b.width).arg(b.height).arg(b.file);
        }
    };
    return std::visit(V{}, op);
}

// ---- the print job ----

Printer::Printer(QString document, Orientation orientation)
    : document_(std::move(document)), orientation_(orientation)
{
}

Printer::~Printer() = default;

void Printer::setOrientation(Orientation o)
{
    if (pageCount() == 0)
        orientation_ = o;
}

bool Printer::hasDevice() const
{
    if (deviceName_.isEmpty())
        return true;  // preview and PDF need no system printer
    return findPrinter(deviceName_).has_value();
}

int Printer::horzRes() const
{
    return mmToDots(orientation_ == Orientation::Portrait ? kA4WidthMm : kA4HeightMm);
}

int Printer::vertRes() const
{
    return mmToDots(orientation_ == Orientation::Portrait ? kA4HeightMm : kA4WidthMm);
}

void Printer::startPage()
{
    if (ended_)
        return;
    if (pageOpen_)
        endPage();
    if (pageCount() == 0 && preview_ && !pdfTarget().isEmpty())
        stream_ = std::make_unique<PdfStream>(*this, pdfTarget());
    pages_.emplace_back();
    pageOpen_ = true;
}

void Printer::endPage()
{
    if (!pageOpen_)
        return;
    pageOpen_ = false;
    streamPage();
}

void Printer::streamPage()
{
    if (!stream_ || pages_.empty())
        return;
    stream_->add(pages_.back());
    pages_.pop_back();
    ++streamed_;
}

bool Printer::end()
{
    if (ended_)
        return false;
    endPage();
    ended_ = true;
    if (stream_) {
        const QString file = stream_->path();
        setPdfTarget({});
        setTextTarget({});
        const bool written = stream_->finish();
        stream_.reset();
        if (written)
            MsgInfo(QStringLiteral("Arquivo PDF gravado:\n") + file);
        else
            MsgStop(QStringLiteral("Não foi possível gravar o arquivo PDF:\n") + file);
    } else if (!pages_.empty()) {
        if (preview_ && !pdfTarget().isEmpty()) {
            const QString file = pdfTarget();
            setPdfTarget({});
            setTextTarget({});
            if (writePdf(*this, file))
                MsgInfo(QStringLiteral("Arquivo PDF gravado:\n") + file);
            else
                MsgStop(QStringLiteral("Não foi possível gravar o arquivo PDF:\n") + file);
        } else if (preview_)
            showPreview(*this, document_);
        else
            printJob(*this);
    }
    return true;
}

const Printer::Cell& Printer::cell(const PrinterFont& font) const
{
    for (const Cell& c : cells_)
        if (c.font == font)
            return c;
    const FontMetrics fm(font);
    cells_.push_back(Cell{font, int(std::lround(fm.height())),
                          int(std::lround(fm.textWidth(QStringLiteral("B")))), fm.stretch()});
    return cells_.back();
}

int Printer::rowHeight(const PrinterFont& font) const { return cell(font).rowHeight; }

int Printer::colWidth(const PrinterFont& font) const { return cell(font).colWidth; }

int Printer::textWidth(const QString& text, const PrinterFont& font) const
{
    const double stretch = cell(font).stretch;
    return int(std::lround(QFontMetricsF(toQFont(font)).horizontalAdvance(text) * stretch));
}

int Printer::rowPos(int row, const PrinterFont& font) const { return (row - 1) * rowHeight(font); }

int Printer::colPos(int col, const PrinterFont& font) const { return (col - 1) * colWidth(font); }

int Printer::maxCol(const PrinterFont& font) const
{
    const int w = colWidth(font);
    return w > 0 ? horzRes() / w : 0;
}

int Printer::maxRow(const PrinterFont& font) const
{
    const int h = rowHeight(font);
    return h > 0 ? vertRes() / h : 0;
}

int Printer::cm(double centimetres) { return mmToDots(centimetres * 10.0); }

void Printer::add(DrawOp op)
{
    if (ended_)
        return;
    if (!pageOpen_)
        startPage();
    pages_.back().ops.push_back(std::move(op));
}

void Printer::say(int row, int col, const QString& text, const PrinterFont& font, int width, Align align,
                  const QColor& color)
{
    add(TextOp{row, col, text, font, std::max(0, width), align, color});
}

void Printer::charSay(int row, int col, const QString& text) { charSay(row, col, text, font_); }

void Printer::charSay(int row, int col, const QString& text, const PrinterFont& font)
{
    say(rowPos(row, font), colPos(col, font), text, font);
}

void Printer::cmSay(double rowCm, double colCm, const QString& text, const PrinterFont& font, int width,
                    Align align)
{
    say(cm(rowCm), cm(colCm), text, font, width, align);
}

void Printer::line(int top, int left, int bottom, int right, const Pen& pen)
{
    add(LineOp{top, left, bottom, right, pen});
}

void Printer::box(int top, int left, int bottom, int right, const Pen& pen)
{
    add(BoxOp{top, left, bottom, right, pen});
}

void Printer::fillRect(int top, int left, int bottom, int right, const QColor& color)
{
    add(FillOp{top, left, bottom, right, color});
}

void Printer::sayBitmap(int row, int col, const QString& file, int width, int height)
{
    add(BitmapOp{row, col, std::max(0, width), std::max(0, height), file});
}

} // namespace pemk::kit
