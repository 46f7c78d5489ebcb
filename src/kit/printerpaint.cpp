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

struct OpPainter {
    QPainter& p;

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
        const FontMetrics fm(t.font);
        const double w = fm.textWidth(t.text);
        double x = t.col;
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
        p.save();
        p.translate(x, t.row + fm.ascent());
        p.scale(fm.stretch(), 1.0);
        p.setFont(toQFont(t.font));
        p.setPen(t.color);
        p.drawText(QPointF(0, 0), t.text);
        p.restore();
    }
    void operator()(const LineOp& l) const
    {
        p.setPen(pen(l.pen));
        p.drawLine(QPointF(l.left, l.top), QPointF(l.right, l.bottom));
    }
    void operator()(const BoxOp& b) const
    {
        p.setPen(pen(b.pen));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom)).normalized());
    }
    void operator()(const FillOp& f) const
    {
        p.fillRect(QRectF(QPointF(f.left, f.top), QPointF(f.right, f.bottom)).normalized(), f.color);
    }
    void operator()(const BitmapOp& b) const
    {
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

} // namespace

void paintPage(QPainter& painter, const Printer& job, int pageIndex, const QRectF& target)
{
    if (pageIndex < 0 || pageIndex >= job.pageCount())
        return;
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
    const OpPainter op{painter};
    for (const DrawOp& d : job.pages()[size_t(pageIndex)].ops)
        std::visit(op, d);
    painter.restore();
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
    for (int i = from; i <= to; ++i) {
        if (i > from && !printer.newPage()) {
            p.end();
            return false;
        }
        paintPage(p, job, i - 1, area);
    }
    return p.end();
}

bool writePdf(const Printer& job, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(kPrinterDpi);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), qtOrientation(job), QMarginsF(0, 0, 0, 0)));
        pdf.setTitle(job.document());
        pdf.setCreator(QStringLiteral("Pemk"));
        QPainter p;
        if (!p.begin(&pdf)) {
            file.cancelWriting();
            return false;
        }
        const QRectF area(0, 0, pdf.width(), pdf.height());
        for (int i = 0; i < job.pageCount(); ++i) {
            if (i > 0)
                pdf.newPage();
            paintPage(p, job, i, area);
        }
        p.end();
    }
    return file.commit();
}

} // namespace pemk::kit
