#include "kit/pagepreview.h"

#include "kit/backend.h"
#include "kit/messages.h"
#include "kit/printerdevices.h"
#include "kit/qtbackend.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pemk::kit {

namespace {

PreviewHandler& handler()
{
    static PreviewHandler h;
    return h;
}

std::vector<PreviewRecord>& records()
{
    static std::vector<PreviewRecord> r;
    return r;
}

const double kZooms[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

} // namespace

void recordPreview(const Printer& job, const QString& title, bool printed)
{
    records().push_back(PreviewRecord{title, job.pageCount(), printed, job.pages()});
}

void setPreviewHandler(PreviewHandler h) { handler() = std::move(h); }

const std::vector<PreviewRecord>& recordedPreviews() { return records(); }

void clearRecordedPreviews() { records().clear(); }

void showPreview(const Printer& job, const QString& title)
{
    if (handler()) {
        handler()(job, title, true);
        return;
    }
    backend().pagePreview(job, title);
}

void printJob(const Printer& job)
{
    if (handler()) {
        handler()(job, job.document(), false);
        return;
    }
    if (!backend().printOut(job))
        MsgStop(QStringLiteral("Impressora não está pronta !!!"));
}

// ---- the Qt back-end's part ----

void QtBackend::pagePreview(const Printer& job, const QString& title)
{
    WaitBoxesAside aside;
    PagePreview dlg(job, title);
    dlg.exec();
}

bool QtBackend::printOut(const Printer& job)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!job.deviceName().isEmpty())
        printer.setPrinterName(job.deviceName());
    return printer.isValid() && printPages(job, printer);
}

std::optional<PrintDialogAnswer> QtBackend::printDialog(const QString& title)
{
    WaitBoxesAside aside;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    if (!title.isEmpty())
        dlg.setWindowTitle(title);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return PrintDialogAnswer{QString(), printer.outputFileName()};
    return PrintDialogAnswer{printer.printerName(), QString()};
}

// ---- the window ----

PagePreview::PagePreview(const Printer& job, const QString& title, QWidget* parent)
    : QDialog(parent), job_(job)
{
    setWindowTitle(title.isEmpty() ? job.document() : title);
    setModal(true);

    auto* bar = new QHBoxLayout;
    auto tool = [&](QStyle::StandardPixmap icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        bar->addWidget(b);
        return b;
    };
    first_ = tool(QStyle::SP_MediaSkipBackward, QStringLiteral("Primeira página"));
    prev_ = tool(QStyle::SP_MediaSeekBackward, QStringLiteral("Página anterior"));
    pageLabel_ = new QLabel(this);
    bar->addWidget(pageLabel_);
    next_ = tool(QStyle::SP_MediaSeekForward, QStringLiteral("Próxima página"));
    last_ = tool(QStyle::SP_MediaSkipForward, QStringLiteral("Última página"));
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    zoomBox_ = new QComboBox(this);
    for (double z : kZooms)
        zoomBox_->addItem(QStringLiteral("%1%").arg(int(z * 100)), z);
    zoomBox_->setCurrentIndex(2);
    bar->addWidget(zoomBox_);
    bar->addStretch();
    auto* printBtn = new QPushButton(QStringLiteral("&Imprimir"), this);
    auto* pdfBtn = new QPushButton(QStringLiteral("Exportar &PDF"), this);
    auto* closeBtn = new QPushButton(QStringLiteral("&Fechar"), this);
    bar->addWidget(printBtn);
    bar->addWidget(pdfBtn);
    bar->addWidget(closeBtn);

    view_ = new QLabel;
    view_->setAlignment(Qt::AlignCenter);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(scroll_, 1);

    connect(first_, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(prev_, &QToolButton::clicked, this, [this] { showPage(page_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showPage(page_ + 1); });
    connect(last_, &QToolButton::clicked, this, [this] { showPage(job_.pageCount() - 1); });
    connect(zoomBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(zoomBox_->itemData(i).toDouble()); });
    connect(printBtn, &QPushButton::clicked, this, &PagePreview::printWithDialog);
    connect(pdfBtn, &QPushButton::clicked, this, &PagePreview::exportPdf);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::accept);

    // A page's height where the screen has room, never more than the screen's working area.
    QSize size(900, 1000);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    render();
}

void PagePreview::showPage(int index)
{
    const int n = job_.pageCount();
    page_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
    render();
}

void PagePreview::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    render();
}

void PagePreview::render()
{
    const int n = job_.pageCount();
    pageLabel_->setText(QStringLiteral("Página %1 de %2").arg(n == 0 ? 0 : page_ + 1).arg(n));
    first_->setEnabled(page_ > 0);
    prev_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < n);
    last_->setEnabled(page_ + 1 < n);
    const double s = zoom_ * 96.0 / kPrinterDpi;
    QImage img(std::max(1, int(job_.horzRes() * s)), std::max(1, int(job_.vertRes() * s)), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintPage(p, job_, page_, QRectF(0, 0, img.width(), img.height()));
    }
    view_->setPixmap(QPixmap::fromImage(img));
}

void PagePreview::printWithDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(job_.document());
    if (!job_.deviceName().isEmpty())
        printer.setPrinterName(job_.deviceName());
    QPrintDialog dlg(&printer, this);
    dlg.setMinMax(1, std::max(1, job_.pageCount()));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = page_ + 1;
    }
    if (!printPages(job_, printer, from, to))
        MsgStop(QStringLiteral("Impressora não está pronta !!!"));
}

void PagePreview::exportPdf()
{
    QString name = job_.document().isEmpty() ? QStringLiteral("relatorio") : job_.document();
    // The suggested name keeps only characters that are safe in a file name.
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != u' ' && c != u'-' && c != u'_')
            c = u'_';
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar para PDF"),
                                                name + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (!writePdf(job_, path))
        MsgStop(QStringLiteral("Não foi possível gravar o arquivo PDF:\n%1").arg(path));
}

} // namespace pemk::kit
