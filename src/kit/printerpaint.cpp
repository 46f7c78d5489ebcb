// Painting recorded pages with Qt: on a printer, into a PDF, into the preview.
#include "kit/printer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace pemk::kit {

QString resolvePicture(const QString& file)
{
    if (file.isEmpty())
        return {};
    const QFileInfo fi(file);
    if (fi.isFile())
        return fi.filePath();
    const QDir dir = fi.dir();
    if (!dir.exists())
        return {};
    const QString base = fi.fileName();
    static const QStringList exts = {"bmp", "png", "jpg", "jpeg", "gif"};
    const QStringList entries = dir.entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(base, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    for (const QString& ext : exts)
        for (const QString& e : entries)
            if (e.compare(base + u'.' + ext, Qt::CaseInsensitive) == 0)
                return dir.filePath(e);
    return {};
}

namespace {

// The measures and Qt font of each printer font, made once for a whole job (a job uses
// a few fonts and many texts).
class FontCache {
public:
    struct Entry {
        PrinterFont font;
        FontMetrics metrics;
        QFont qfont;
    };
    const Entry& of(const PrinterFont& font)
    {
        for (const auto& e : entries_)
            if (e->font == font)
                return *e;
        entries_.push_back(std::make_unique<Entry>(Entry{font, FontMetrics(font), toQFont(font)}));
        return *entries_.back();
    }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

// Paints the operations of one page. A text is placed by setting the painter's matrix
// (not by saving and restoring its whole state, which a PDF repeats in full for every
// text); the other operations draw in the page's own matrix.
struct OpPainter {
    QPainter& p;
    FontCache& fonts;
    QTransform page;  // the page's matrix
    mutable bool moved = false;
    mutable const FontCache::Entry* font = nullptr;

    void home() const
    {
        if (moved) {
            p.setWorldTransform(page);
            moved = false;
        }
    }

    QPen pen(const Pen& pen) const
    {
        QPen q(pen.color);
        q.setWidthF(pen.width <= 1 ? 0.0 : pen.width);
        q.setCosmetic(pen.width <= 1);
        q.setCapStyle(Qt::FlatCap);
        return q;
    }

    void operator()(const TextOp& t) const
    {
        if (t.text.isEmpty())
            return;
        const FontCache::Entry& f = fonts.of(t.font);
        const FontMetrics& fm = f.metrics;
        double x = t.col;
        // Left-aligned text needs no width.
        const double w = t.align == Align::Left ? 0 : fm.textWidth(t.text);
        if (t.width > 0) {
            if (t.align == Align::Right)
                x = t.col + t.width - w;
            else if (t.align == Align::Center)
                x = t.col + (t.width - w) / 2;
        } else if (t.align == Align::Right) {
            x = t.col - w;
        } else if (t.align == Align::Center) {
            x = t.col - w / 2;
        }
        // The page's matrix, moved to the text's baseline and stretched to its width.
        p.setWorldTransform(QTransform(fm.stretch(), 0, 0, 1, x, t.row + fm.ascent()) * page);
        moved = true;
        if (font != &f) {
            p.setFont(f.qfont);
            font = &f;
        }
        p.setPen(t.color);
        p.drawText(QPointF(0, 0), t.text);
    }
    void operator()(const LineOp& l) const
    {
        home();
        p.setPen(pen(l.pen));
        p.drawLine(QPointF(l.left, l.top), QPointF(l.right, l.bottom));
    }
    void operator()(const BoxOp& b) const
    {
        home();
        p.setPen(pen(b.pen));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom)).normalized());
    }
    void operator()(const FillOp& f) const
    {
        home();
        p.fillRect(QRectF(QPointF(f.left, f.top), QPointF(f.right, f.bottom)).normalized(), f.color);
    }
    void operator()(const BitmapOp& b) const
    {
        home();
        const QString path = resolvePicture(b.file);
        if (path.isEmpty())
            return;
        const QImage img(path);
        if (img.isNull())
            return;
        double w = b.width, h = b.height;
        if (w <= 0 || h <= 0) {  // natural size, taken as 96 dots per inch
            w = img.width() * double(kPrinterDpi) / 96.0;
            h = img.height() * double(kPrinterDpi) / 96.0;
        }
        p.drawImage(QRectF(b.col, b.row, w, h), img);
    }
};

QPageLayout::Orientation qtOrientation(const Printer& job)
{
    return job.orientation() == Printer::Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Paints a recorded page into target (device coordinates), scaled evenly to fit and centred.
void paintOps(QPainter& painter, const Printer& job, const Page& page, const QRectF& target, FontCache& fonts)
{
    const double pw = job.horzRes(), ph = job.vertRes();
    const double s = std::min(target.width() / pw, target.height() / ph);
    if (s <= 0)
        return;
    painter.save();
    painter.translate(target.x() + (target.width() - pw * s) / 2, target.y() + (target.height() - ph * s) / 2);
    painter.scale(s, s);
    painter.setClipRect(QRectF(0, 0, pw, ph));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const OpPainter op{painter, fonts, painter.worldTransform()};
    for (const DrawOp& d : page.ops)
        std::visit(op, d);
    painter.restore();
}

} // namespace

void paintPage(QPainter& painter, const Printer& job, int pageIndex, const QRectF& target)
{
    if (pageIndex < 0 || size_t(pageIndex) >= job.pages().size())
        return;
    FontCache fonts;
    paintOps(painter, job, job.pages()[size_t(pageIndex)], target, fonts);
}

bool printPages(const Printer& job, QPrinter& printer, int from, int to)
{
    const int n = job.pageCount();
    if (n == 0)
        return true;
    from = from <= 0 ? 1 : from;
    to = (to <= 0 || to > n) ? n : to;
    if (from > to)
        return true;
    printer.setDocName(job.document());
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(qtOrientation(job));
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const QRectF area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    FontCache fonts;
    for (int i = from; i <= to; ++i) {
        if (i > from && !printer.newPage()) {
            p.end();
            return false;
        }
        if (size_t(i - 1) < job.pages().size())
            paintOps(p, job, job.pages()[size_t(i - 1)], area, fonts);
    }
    return p.end();
}

struct PdfStream::Impl {
    QSaveFile file;
    std::unique_ptr<QPdfWriter> pdf;
    QPainter painter;
    FontCache fonts;
    QRectF area;
    int pages = 0;
    bool ok = false;
    explicit Impl(const QString& path) : file(path) {}
};

PdfStream::PdfStream(const Printer& job, const QString& path) : path_(path), d(std::make_unique<Impl>(path))
{
    job_ = &job;
    if (!d->file.open(QIODevice::WriteOnly))
        return;
    d->pdf = std::make_unique<QPdfWriter>(&d->file);
    d->pdf->setResolution(kPrinterDpi);
    d->pdf->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), qtOrientation(job), QMarginsF(0, 0, 0, 0)));
    d->pdf->setTitle(job.document());
    d->pdf->setCreator(QStringLiteral("Pemk"));
    d->area = QRectF(0, 0, d->pdf->width(), d->pdf->height());
    d->ok = true;
}

PdfStream::~PdfStream()
{
    if (d->painter.isActive())
        d->painter.end();
    d->pdf.reset();
    // Not finished: nothing is left in the target's place.
    d->file.cancelWriting();
}

bool PdfStream::add(const Page& page)
{
    if (!d->ok)
        return false;
    if (d->pages == 0) {
        if (!d->painter.begin(d->pdf.get())) {
            d->ok = false;
            return false;
        }
    } else {
        d->pdf->newPage();
    }
    ++d->pages;
    paintOps(d->painter, *job_, page, d->area, d->fonts);
    return true;
}

bool PdfStream::finish()
{
    // A job without pages still makes a file (of one blank page).
    if (d->ok && d->pages == 0 && !d->painter.begin(d->pdf.get()))
        d->ok = false;
    if (!d->ok) {
        d->file.cancelWriting();
        return false;
    }
    d->painter.end();
    d->pdf.reset();
    return d->file.commit();
}

bool writePdf(const Printer& job, const QString& path)
{
    PdfStream out(job, path);
    for (const Page& page : job.pages())
        out.add(page);
    return out.finish();
}

} // namespace pemk::kit
