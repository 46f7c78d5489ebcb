// Painting recorded pages with Qt: on a printer, into a PDF, into the preview.
#include "kit/printer.h"

#include <QDir>
#include <QFileInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextOption>

#include <array>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// The glyphs of a font for the characters U+0000..U+00FF, looked up once: a text made only
// of these characters is drawn without shaping, as glyphs placed one advance after another.
// The table is used only when shaping a probe of all of them (and of the letters fonts join
// into ligatures) gives those very glyphs at those places.
class GlyphTable {
public:
    explicit GlyphTable(const QFont& qfont) : raw_(QRawFont::fromFont(qfont))
    {
        if (!raw_.isValid() || qfont.underline() || qfont.strikeOut() || qfont.overline())
            return;
        QString all;
        all.reserve(int(kChars));
        for (unsigned c = 0; c < kChars; ++c)
            all.append(QChar(char16_t(c)));
        const QList<quint32> glyphs = raw_.glyphIndexesForString(all);
        if (glyphs.size() != int(kChars))
            return;
        const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs);
        if (advances.size() != int(kChars))
            return;
        for (int c = 0; c < int(kChars); ++c) {
            // Control characters, the soft hyphen (drawn only at a line's end) and characters
            // the font lacks take the text the long way.
            const bool drawn = c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c != 0xad && glyphs[c] != 0;
            glyph_[size_t(c)] = drawn ? glyphs[c] : 0;
            advance_[size_t(c)] = advances[c].x();
        }
        space_ = glyph_[0x20];
        usable_ = space_ != 0 && shapedAlike(qfont);
    }
    const QRawFont& raw() const { return raw_; }
    // Appends the glyphs of text from (x, y), blanks left out; false (nothing appended)
    // when a character is not in the table.
    bool place(const QString& text, double x, double y, QList<quint32>& glyphs, QList<QPointF>& at,
               double& end) const
    {
        if (!usable_)
            return false;
        for (const QChar ch : text)
            if (ch.unicode() >= kChars || glyph_[ch.unicode()] == 0)
                return false;
        for (const QChar ch : text) {
            const quint32 g = glyph_[ch.unicode()];
            if (g != space_) {
                glyphs.append(g);
                at.append(QPointF(x, y));
            }
            x += advance_[ch.unicode()];
        }
        end = x;
        return true;
    }

private:
    bool shapedAlike(const QFont& qfont)
    {
        QString probe = QStringLiteral("ff fi fl ffi ffl ft fb ffb ffh ffk ffj Th ");
        for (unsigned c = 0; c < kChars; ++c)
            if (glyph_[c] != 0)
                probe.append(QChar(char16_t(c)));
        QTextLayout layout(probe, qfont);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> shaped;
        QList<QPointF> shapedAt;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QList<quint32> g = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype i = 0; i < g.size() && i < at.size(); ++i)
                if (g[i] != space_) {
                    shaped.append(g[i]);
                    shapedAt.append(at[i]);
                }
        }
        if (shaped.isEmpty())
            return false;
        usable_ = true;
        QList<quint32> mine;
        QList<QPointF> mineAt;
        double end = 0;
        if (!place(probe, shapedAt.front().x(), shapedAt.front().y(), mine, mineAt, end) || mine != shaped)
            return false;
        for (qsizetype i = 0; i < mineAt.size(); ++i)
            if (std::abs(mineAt[i].x() - shapedAt[i].x()) > 1e-6 || std::abs(mineAt[i].y() - shapedAt[i].y()) > 1e-6)
                return false;
        return true;
    }

    static constexpr unsigned kChars = 0x100;
    QRawFont raw_;
    std::array<quint32, kChars> glyph_{};
    std::array<double, kChars> advance_{};
    quint32 space_ = 0;
    bool usable_ = false;
};

// The measures and Qt font of each printer font, made once for a whole job (a job uses
// a few fonts and many texts).
class FontCache {
public:
    struct Entry {
        PrinterFont font;
        FontMetrics metrics;
        QFont qfont;
        std::unique_ptr<GlyphTable> glyphs;  // made when first needed
        const GlyphTable& table()
        {
            if (!glyphs)
                glyphs = std::make_unique<GlyphTable>(qfont);
            return *glyphs;
        }
    };
    Entry& of(const PrinterFont& font)
    {
        if (last_ && last_->font == font)
            return *last_;
        for (const auto& e : entries_)
            if (e->font == font)
                return *(last_ = e.get());
        entries_.push_back(std::make_unique<Entry>(Entry{font, FontMetrics(font), toQFont(font), nullptr}));
        return *(last_ = entries_.back().get());
    }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    Entry* last_ = nullptr;
};

// Paints the operations of one page. A text is placed by setting the painter's matrix
// (not by saving and restoring its whole state, which a PDF repeats in full for every
// text); the other operations draw in the page's own matrix.
//
// With `runs`, texts that follow one another in one font and colour are gathered and
// drawn as one run of glyphs (blanks left out) at the places their own drawing would give
// them: a PDF then holds one text object for them instead of one per text with its matrix,
// colour and font set anew. The page looks the same.
struct OpPainter {
    OpPainter(QPainter& painter, FontCache& cache, bool gather)
        : p(painter), fonts(cache), page(painter.worldTransform()), runs(gather)
    {
    }
    QPainter& p;
    FontCache& fonts;
    const QTransform page;  // the page's matrix
    const bool runs;
    mutable bool moved = false;
    mutable const FontCache::Entry* font = nullptr;
    // The run being gathered: its font, colour and glyphs in the font's unstretched units.
    mutable FontCache::Entry* runFont = nullptr;
    mutable QColor runColor;
    mutable int runRow = 0;
    mutable double runEnd = 0;  // where the run's last text ends
    mutable QList<quint32> runGlyphs;
    mutable QList<QPointF> runAt;

    void home() const
    {
        flush();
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

    // Draws the gathered run.
    void flush() const
    {
        if (!runFont)
            return;
        if (!runGlyphs.isEmpty()) {
            const FontMetrics& fm = runFont->metrics;
            p.setWorldTransform(QTransform(fm.stretch(), 0, 0, 1, 0, runRow + fm.ascent()) * page);
            moved = true;
            p.setPen(runColor);
            QGlyphRun run;
            run.setRawFont(runFont->table().raw());
            run.setGlyphIndexes(runGlyphs);
            run.setPositions(runAt);
            p.drawGlyphRun(QPointF(0, 0), run);
            runGlyphs.clear();
            runAt.clear();
        }
        runFont = nullptr;
    }

    // The left edge of a text.
    static double left(const TextOp& t, const FontMetrics& fm)
    {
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
        return x;
    }

    void operator()(const TextOp& t) const
    {
        if (t.text.isEmpty())
            return;
        FontCache::Entry& f = fonts.of(t.font);
        const FontMetrics& fm = f.metrics;
        const double x = left(t, fm);
        if (runs) {
            // A text that does not start right of the run's end (one written over another)
            // starts a run of its own.
            if (runFont != &f || runColor != t.color || runRow != t.row || x / fm.stretch() < runEnd)
                flush();
            // In the run's matrix (the page's, moved to the row's baseline and stretched),
            // the text starts at x / stretch.
            if (f.table().place(t.text, x / fm.stretch(), 0, runGlyphs, runAt, runEnd)) {
                runFont = &f;
                runColor = t.color;
                runRow = t.row;
                return;
            }
            flush();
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

// Qt's PDF engine takes two buffers of 16 MB for every page it compresses and frees them
// at once; the C library would give the top of the heap back to the system after every page
// and fault it in again for the next, which costs more than the page itself. Such buffers
// are kept in the heap (untouched, they take no memory) and the heap is not trimmed below
// 128 MB of free space, for the rest of the process.
void keepPdfBuffers()
{
#ifdef __GLIBC__
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        return true;
    }();
    (void)once;
#endif
}

QPageLayout::Orientation qtOrientation(const Printer& job)
{
    return job.orientation() == Printer::Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Paints a recorded page into target (device coordinates), scaled evenly to fit and centred.
void paintOps(QPainter& painter, const Printer& job, const Page& page, const QRectF& target, FontCache& fonts,
              bool runs = false)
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
    const OpPainter op(painter, fonts, runs);
    for (const DrawOp& d : page.ops)
        std::visit(op, d);
    op.flush();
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
    keepPdfBuffers();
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
            paintOps(p, job, job.pages()[size_t(i - 1)], area, fonts, true);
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
    keepPdfBuffers();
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
    paintOps(d->painter, *job_, page, d->area, d->fonts, true);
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
