/*
 * Keeps one process-wide printer system in force (the Qt one unless another is installed), lists
 * its printers with the settings' text-printer mark applied, and runs its print dialog. askPrinter
 * clears the PDF and text targets, then calls the system's choosePrinter, which may set them as it
 * answers. An empty printer name together with a PDF target means the dialog chose a PDF file. The
 * Qt system reads each printer's resolution from CUPS `lpoptions` output and falls back to Qt's
 * probe. takesTextRoad then picks the road from the description.
 */
#include "kit/printerdevices.h"

#include "base/settings.h"
#include "kit/backend.h"
#include "kit/pdftarget.h"
#include "kit/printer.h"
#include "kit/scripted.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QPrinterInfo>

namespace pemk::kit {

namespace {
// Null means the Qt system is in force; the pointed-to system is never owned here.
PrinterSystem* g_system = nullptr;
// Set by choosePrinter implementations during a dialog and read afterwards; empty means no output
// file.
QString g_pdfTarget;
QString g_textTarget;
} // namespace

void setPdfTarget(const QString& file) { g_pdfTarget = file; }
QString pdfTarget() { return g_pdfTarget; }
void setTextTarget(const QString& file) { g_textTarget = file; }
QString textTarget() { return g_textTarget; }

PrinterSystem::~PrinterSystem() = default;

PrinterSystem& printerSystem()
{
    // Function-local static, built on the first call and used whenever nothing is installed.
    static QtPrinterSystem qt;
    return g_system ? *g_system : qt;
}

void setPrinterSystem(PrinterSystem* system) { g_system = system; }

// Saves the pointer in force so the destructor restores it; nested scopes must end in reverse
// order.
ScopedPrinterSystem::ScopedPrinterSystem(PrinterSystem& s) : previous_(g_system) { g_system = &s; }

ScopedPrinterSystem::~ScopedPrinterSystem() { g_system = previous_; }

bool markedAsTextPrinter(const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    // The setting is one string whose entries are split on ';' with empty pieces skipped, so "
    // Matricial ;;laser" marks "LASER".
    const QString list = base::Settings().value(QString::fromLatin1(base::keys::TextPrinters));
    for (const QString& entry : list.split(u';', Qt::SkipEmptyParts))
        if (entry.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool takesTextRoad(const PrinterDescription& printer)
{
    // An unknown resolution counts as text: 180 dpi or nullopt gives the text road, 300 or 600 the
    // graphic one.
    return printer.textPrinter || !printer.horzDpi || *printer.horzDpi < 300;
}

std::vector<PrinterDescription> installedPrinters()
{
    auto list = printerSystem().printers();
    for (auto& p : list)
        p.textPrinter = p.textPrinter || markedAsTextPrinter(p.name);
    return list;
}

std::optional<PrinterDescription> findPrinter(const QString& name)
{
    // The first case-insensitive match wins.
    for (auto& p : installedPrinters())
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

std::optional<PrinterDescription> defaultPrinter()
{
    const auto list = installedPrinters();
    for (const auto& p : list)
        if (p.isDefault)
            return p;
    // Without a flagged default the first listed printer stands in; an empty list gives nullopt.
    if (!list.empty())
        return list.front();
    return std::nullopt;
}

std::optional<PrinterDescription> askPrinter(const QString& title)
{
    // Cleared first so targets from an earlier dialog cannot carry into this one.
    setPdfTarget({});
    setTextTarget({});
    const auto chosen = printerSystem().choosePrinter(title);
    if (!chosen) {
        // Cleared again so a system that set targets before cancelling leaves none behind.
        setPdfTarget({});
        setTextTarget({});
        return std::nullopt;
    }
    // The description keeps an empty name and gets kPrinterDpi as its resolution.
    if (!pdfTarget().isEmpty() && chosen->isEmpty()) {
        // A PDF file: the graphic road, at the page resolution of graphic jobs.
        PrinterDescription d;
        d.horzDpi = kPrinterDpi;
        return d;
    }
    if (auto p = findPrinter(*chosen))
        return p;
    // A printer the list does not know: its resolution cannot be read.
    PrinterDescription d;
    // horzDpi stays nullopt, so takesTextRoad sends this printer down the text road.
    d.name = *chosen;
    d.textPrinter = markedAsTextPrinter(*chosen);
    return d;
}

// ---- fake ----

FakePrinterSystem& FakePrinterSystem::add(const QString& name, std::optional<int> horzDpi, bool isDefault)
{
    PrinterDescription d;
    d.name = name;
    d.horzDpi = horzDpi;
    d.isDefault = isDefault;
    list_.push_back(d);
    return *this;
}

FakePrinterSystem& FakePrinterSystem::answer(const QString& name)
{
    answer_ = name;
    pdf_.clear();
    return *this;
}

FakePrinterSystem& FakePrinterSystem::answerCancel()
{
    answer_.reset();
    pdf_.clear();
    return *this;
}

FakePrinterSystem& FakePrinterSystem::answerPdf(const QString& file)
{
    answer_ = QString();
    pdf_ = file;
    return *this;
}

std::optional<QString> FakePrinterSystem::choosePrinter(const QString& title)
{
    dialogs_.push_back(title);
    // Only the answerPdf state (empty answer plus a file) sets the target; answer("") returns an
    // empty name with no target.
    if (answer_ && answer_->isEmpty() && !pdf_.isEmpty())
        setPdfTarget(pdf_);
    return answer_;
}

// ---- scripted ----

std::vector<PrinterDescription> ScriptedPrinterSystem::standardList()
{
    // Fields in order: name, horzDpi, textPrinter, isDefault; so "Matricial" is the default.
    PrinterDescription matrix{QStringLiteral("Matricial"), 180, false, true};
    PrinterDescription laser{QStringLiteral("Laser"), 600, false, false};
    return {matrix, laser};
}

std::optional<QString> ScriptedPrinterSystem::choosePrinter(const QString& title)
{
    const auto answer = backend().printDialog(title);
    if (!answer)
        return std::nullopt;
    for (const PrinterDescription& p : list_) {
        if (p.name.compare(answer->printer, Qt::CaseInsensitive) != 0)
            continue;
        // The report writes the file on the road it takes.
        setTextTarget(answer->outputFile);
        // Both targets get the same file, possibly empty, since the road is chosen later from the
        // printer.
        setPdfTarget(answer->outputFile);
        return p.name;
    }
    // An unknown name is thrown as a script error, not treated as a cancel.
    throw ScriptError(QStringLiteral("print dialog \"%1\": no printer \"%2\" in the list").arg(title, answer->printer));
}

// ---- Qt ----

std::optional<int> defaultResolutionFromOptions(const QString& options)
{
    // MultilineOption lets ^ and $ match each line; only the first Resolution line is examined,
    // and group 1 is the text after its colon.
    static const QRegularExpression line(QStringLiteral("^Resolution/[^:]*:(.*)$"),
                                         QRegularExpression::MultilineOption);
    // In "Resolution/Output: 150dpi *300x600dpi" this captures 300, the horizontal part only.
    static const QRegularExpression starred(QStringLiteral("(?:^|\\s)\\*(\\d+)(?:x\\d+)?dpi\\b"));
    const QRegularExpressionMatch l = line.match(options);
    if (!l.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch m = starred.match(l.captured(1));
    if (!m.hasMatch())
        return std::nullopt;
    const int dpi = m.captured(1).toInt();
    // A starred value of 0 such as "*0dpi" gives nullopt.
    return dpi > 0 ? std::optional<int>(dpi) : std::nullopt;
}

namespace {

// The printer's default resolution as CUPS states it; nullopt when lpoptions
// is missing or says nothing.
std::optional<int> cupsResolution(const QString& printer)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("lpoptions"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(tool, {QStringLiteral("-p"), printer, QStringLiteral("-l")});
    // Waits at most 3000 ms; on timeout the process is killed and reaped before the QProcess goes
    // out of scope.
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return defaultResolutionFromOptions(QString::fromLocal8Bit(p.readAllStandardOutput()));
}

} // namespace

std::vector<PrinterDescription> QtPrinterSystem::printers()
{
    std::vector<PrinterDescription> out;
    const QString def = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        PrinterDescription d;
        d.name = info.printerName();
        d.isDefault = d.name == def;
        // The Qt probe is used only when CUPS gives no value.
        d.horzDpi = cupsResolution(d.name);
        if (!d.horzDpi) {
            QPrinter probe(info, QPrinter::HighResolution);
            // A non-positive or invalid probe leaves horzDpi as nullopt.
            if (probe.isValid() && probe.resolution() > 0)
                d.horzDpi = probe.resolution();
        }
        out.push_back(d);
    }
    return out;
}

std::optional<QString> QtPrinterSystem::choosePrinter(const QString& title)
{
    const auto answer = backend().printDialog(title);
    if (!answer)
        return std::nullopt;
    // Only the PDF target is set here; the text target stays as askPrinter cleared it.
    setPdfTarget(answer->outputFile);
    return answer->printer;
}

} // namespace pemk::kit
