#include "core/report.h"

#include "base/date.h"
#include "base/paths.h"
#include "base/settings.h"
#include "kit/listing.h"
#include "kit/messages.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"

#include <QCursor>
#include <QGuiApplication>
#include <cmath>

namespace pemk::core {

TextOutput::~TextOutput() = default;

QString reportKindFor(const kit::PrinterDescription& printer)
{
    return kit::takesTextRoad(printer) ? QStringLiteral("M") : QStringLiteral("J");
}

namespace {
bool waitCursorOn = false;

QString pageIn4(int page) { return QString::number(page).rightJustified(4, QLatin1Char(' ')); }

QString today() { return base::Date::today().dtoc(); }

QString logoFile()
{
    const QString folder = App::get().CBITMAPS;
    if (folder.isEmpty())
        return {};
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    return kit::resolvePicture(dir + QStringLiteral("logoEmp"));
}
} // namespace

void GERAPREV()
{
    auto& app = App::get();
    // A wait dialog a failed run left open goes before the new one shows.
    app.ODLGPREV.reset();
    // 358 x 130 with a group box, the printer picture, the text and a button
    // that only asks the user to wait.
    app.ODLGPREV = std::make_shared<kit::WaitDialog>(kit::WaitDialogLook{
        QStringLiteral("Gerando Previsão..."), QStringLiteral("Gerando Previsão do Relatório..."),
        QStringLiteral("PRINT"), QStringLiteral("Aguarde Impressão ..."), true, 358, 130, {}, {}});
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !waitCursorOn) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        waitCursorOn = true;
    }
    kit::processEvents();
}

void ENDPREV()
{
    App::get().ODLGPREV.reset();
    if (waitCursorOn) {
        QGuiApplication::restoreOverrideCursor();
        waitCursorOn = false;
    }
}

std::optional<ReportJob> FUNCIMP(const engine::Session& session, const QString& title)
{
    const auto chosen = kit::askPrinter();
    if (!chosen)
        return std::nullopt;
    ReportJob job;
    job.session = session;
    job.system = App::get().TSIS;
    job.title = title;
    job.printerName = chosen->name;
    job.textRoad = reportKindFor(*chosen) == QStringLiteral("M");
    return job;
}

void setOutput(ReportJob& job, kit::Printer& printer)
{
    job.out.text.reset();
    job.out.printer = &printer;
}

bool CABE_MAT(const ReportJob& job, int page)
{
    TextOutput* out = job.out.text.get();
    if (!out)
        return false;
    out->command(out->normalCodes());
    out->say(1, 1, job.session.name.left(70));
    out->command(out->compressCodes());
    out->say(2, 1, job.system);
    out->say(2, 105, QStringLiteral("Pagina:") + pageIn4(page));
    // The title is program text: converted to the printer's code page once.
    out->say(3, 1, job.title);
    out->say(3, 105, QStringLiteral("Data:") + today());
    return true;
}

bool CABE_JAT(const ReportJob& job, int page)
{
    kit::Printer* prn = job.out.printer;
    if (!prn)
        return false;
    prn->setFont(job.companyFont);
    prn->charSay(1, 2, job.session.name, job.companyFont);
    prn->setFont(job.headerFont);
    prn->charSay(1, 55, QStringLiteral("Página:") + pageIn4(page), job.headerFont);
    prn->charSay(2, 55, QStringLiteral("Data:") + today(), job.headerFont);
    prn->charSay(3, 2, job.system, job.headerFont);
    prn->charSay(4, 2, job.title, job.headerFont);
    return true;
}

int ntamForResolution(int dpi)
{
    if (dpi < 100)
        return 18;
    if (dpi < 300)
        return 7;
    if (dpi < 600)
        return 18;
    if (dpi < 900)
        return 36;
    return 48;
}


void RESOLUCAO_IMPRESSORA(ReportJob& job)
{
    job.dpi = job.out.printer ? job.out.printer->logPixelsX() : 0;
    job.ntam = ntamForResolution(job.dpi);
}

void CABEBITMAPS(kit::ListingLayout& report)
{
    const QString logo = logoFile();
    if (logo.isEmpty())
        return;
    report.logo = logo;
    report.logoWidthCm = 2.0;
    report.logoHeightCm = 2.0;
}

QString VVIDEO_NAME(const QTime& time)
{
    const QString hms = time.toString(QStringLiteral("hh:mm:ss"));
    // Second digit of the hour, the minutes, the seconds.
    const QString digits = hms.mid(1, 1) + hms.mid(3, 2) + hms.mid(6, 2);
    QString letters;
    for (const QChar d : digits)
        letters += QChar(u'A' + (d.unicode() - u'0'));
    return QStringLiteral("c:\\tolvarin\\Relatorio Tela ") + letters + QStringLiteral(".txt");
}

QString VVIDEO()
{
    const base::Settings settings;
    return base::resolveDrivePath(VVIDEO_NAME(QTime::currentTime()), settings);
}

QString PRNCENTRA(const QString& text, int width)
{
    const QString t = text.trimmed();
    const double blanks = width / 2.0 - t.size() / 2.0;
    return QString(blanks > 0 ? int(blanks) : 0, QLatin1Char(' ')) + t;
}

void CENTREL(const ReportJob& job, const QString& text, int row)
{
    const int col = std::max(0, int((80 - text.size()) / 2));
    if (job.textRoad) {
        if (job.out.text)
            job.out.text->say(row, col, text);
    } else if (job.out.printer) {
        job.out.printer->charSay(row, col, text);
    }
}

int CABE_JAT1(const ReportJob& job, int page)
{
    kit::Printer* prn = job.out.printer;
    if (!prn)
        return 7;
    const kit::PrinterFont f7 = kit::PrinterFont::make(QStringLiteral("Verdana"), 0, 7);
    const kit::PrinterFont f10 = kit::PrinterFont::make(QStringLiteral("Verdana"), 0, 10);
    const kit::PrinterFont f13 = kit::PrinterFont::make(QStringLiteral("Verdana"), 0, 13, true);
    const int margin = prn->horzRes() / 30;
    const double colW = (prn->horzRes() - 2.0 * margin) / 120.0;
    const int lineH = prn->rowHeight(f10);
    auto x = [&](int col) { return margin + int(std::lround((col - 1) * colW)); };
    auto y = [&](int line) { return (line - 1) * lineH; };

    const QString name = job.session.name.trimmed();
    const QString logo = logoFile();
    if (!logo.isEmpty()) {
        prn->sayBitmap(y(1), x(1), logo, int(std::lround(28 * colW)), 6 * lineH);
        prn->say(y(1), x(30), job.session.name, name.size() < 30 ? f13 : f10);
        prn->say(y(1), x(110), QStringLiteral("Página:") + pageIn4(page), f7);
        prn->say(y(2), x(105), QStringLiteral("Data:") + today(), f7);
        prn->say(y(4), x(43), job.title, f10);
        prn->say(y(5), x(43), job.system, f10);
    } else {
        prn->say(y(1), x(1), job.session.name, name.size() < 30 ? f13 : f10);
        prn->say(y(1), x(110), QStringLiteral("Página:") + pageIn4(page), f7);
        prn->say(y(2), x(105), QStringLiteral("Data:") + today(), f7);
        prn->say(y(4), x(1), PRNCENTRA(job.title, 120), f10);
        prn->say(y(5), x(1), PRNCENTRA(job.system, 120), f10);
    }
    return 7;
}

void CMLINE(const ReportJob& job, double top, double left, double bottom)
{
    if (kit::Printer* prn = job.out.printer)
        prn->line(kit::Printer::cm(top), kit::Printer::cm(left), kit::Printer::cm(bottom), kit::Printer::cm(left));
}

void CMLINE2(const ReportJob& job, double top, double left, double bottom, double right)
{
    if (kit::Printer* prn = job.out.printer)
        prn->line(kit::Printer::cm(top), kit::Printer::cm(left), kit::Printer::cm(bottom), kit::Printer::cm(right));
}

void CMBOX(const ReportJob& job, double top, double left, double bottom, double right)
{
    if (kit::Printer* prn = job.out.printer)
        prn->box(kit::Printer::cm(top), kit::Printer::cm(left), kit::Printer::cm(bottom), kit::Printer::cm(right));
}

void CHECKRESO(ReportJob& job)
{
    const int dpi = job.out.printer ? job.out.printer->logPixelsX() : 0;
    job.ntam = dpi > 900 ? 132 : dpi > 300 ? 58 : 28;
}

namespace {
std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }
} // namespace

std::string DRAFTMODE()
{
    return bytes({0x1B, 0x48, 0x1B, 0x57, 0x00, 0x14, 0x12, 0x1B, 0x2D, 0x00, 0x1B, 0x46, 0x1B, 0x35, 0x1B,
                  0x57, 0x00, 0x1B, 0x35, 0x1B, 0x2D, 0x00, 0x1B, 0x35, 0x1B, 0x57, 0x00, 0x1B, 0x2D, 0x00,
                  0x1B, 0x57, 0x00, 0x1B, 0x2D, 0x00});
}

std::string CONDENSADO() { return DRAFTMODE() + '\x0F'; }

std::string EXPANDIDO() { return bytes({0x12, 0x1B, 0x32, 0x1B, 0x48, 0x20, 0x1B, 0x45, 0x0E}); }

std::string SETPRNPAGE(int lines)
{
    return bytes({0x1B, 0x48, 0x1B, 0x57, 0x1B, 0x46, 0x14, 0x12, 0x1B, 0x2D, 0x00, 0x1B, 0x35, 0x1B, 0x43}) +
           std::to_string(lines);
}

} // namespace pemk::core
