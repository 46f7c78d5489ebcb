// pemk_driver --root DIR --script FILE [--printer NAME=DPI]... OPERATION [ARGS...]
// Runs one registered operation headless against a data root, fed from a
// script of answers, and prints every recorded title, message and text,
// then the exit code. See docs/test-driver.md.
#include "layoutcheck.h"
#include "registrations.h"

#include "kit/backend.h"
#include "kit/dialog.h"
#include "kit/operations.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>

#include <cstdio>

namespace {

// Writes one line as UTF-8 followed by a newline on stdout; every record, the summary line and the
// operation list all go through here, so the output can be read one line per item.
void print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Returns 2, the same code as every other failure before the operation starts, which keeps it
// apart from 3 (script error) and 4 (uncaught exception) used once the operation has run.
int usage()
{
    std::fputs("usage: pemk_driver --root DIR --script FILE [--printer NAME=DPI]... OPERATION [ARGS...]\n"
               "       pemk_driver --list\n"
               "       --layout-check: every dialog, the main window and each graphic preview shown are\n"
               "                       also laid out and measured\n"
               "       --shots DIR:    each of them is also written to DIR as a PNG picture\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is read when QApplication is constructed, so the offscreen default has to be
    // set before it; a platform the caller already set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Registration comes before argument parsing so that --list can already see every operation.
    pemk::driver::registerAll();

    QString root, scriptPath, operation, shotDir;
    QStringList opArgs;
    bool layoutCheck = false;
    std::vector<pemk::kit::PrinterDescription> printers;
    const QStringList args = app.arguments().mid(1);
    // Once the operation name is seen, every later argument, even one starting with "--", goes to
    // the operation; an option whose value is missing falls through to the "--" branch and ends in
    // usage.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!operation.isEmpty())
            opArgs << a;
        else if (a == "--list") {
            for (const QString& n : pemk::kit::operationNames())
                print(n);
            return 0;
        } else if (a == "--root" && i + 1 < args.size())
            root = args[++i];
        else if (a == "--script" && i + 1 < args.size())
            scriptPath = args[++i];
        else if (a == "--layout-check")
            layoutCheck = true;
        else if (a == "--shots" && i + 1 < args.size())
            shotDir = QDir(args[++i]).absolutePath();
        else if (a == "--printer" && i + 1 < args.size()) {
            // NAME=DPI; an empty DPI: a printer whose resolution cannot be read.
            const QString spec = args[++i];
            // Splitting at the last '=' keeps an '=' inside the name: "Laser=A=600" gives the name
            // "Laser=A" and 600 DPI. eq <= 0 refuses a spec with no '=' or with an empty name,
            // such as "=300".
            const qsizetype eq = spec.lastIndexOf('=');
            if (eq <= 0)
                return usage();
            pemk::kit::PrinterDescription p;
            p.name = spec.left(eq);
            if (const QString dpi = spec.mid(eq + 1); !dpi.isEmpty()) {
                bool ok = false;
                p.horzDpi = dpi.toInt(&ok);
                // A DPI that is not a number, or is zero or negative, is refused; an empty DPI
                // leaves horzDpi unset.
                if (!ok || *p.horzDpi <= 0)
                    return usage();
            }
            // The first --printer given becomes the default printer.
            p.isDefault = printers.empty();
            printers.push_back(p);
        }
        else if (a.startsWith("--"))
            return usage();
        else
            operation = a;
    }
    if (operation.isEmpty() || root.isEmpty())
        return usage();

    const pemk::kit::Operation* op = pemk::kit::findOperation(operation);
    if (!op) {
        std::fprintf(stderr, "pemk_driver: no operation \"%s\"\n", operation.toUtf8().constData());
        return 2;
    }

    std::vector<pemk::kit::Step> steps;
    // Without --script the backend starts with no steps.
    if (!scriptPath.isEmpty()) {
        QFile f(scriptPath);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "pemk_driver: cannot read script %s\n", scriptPath.toUtf8().constData());
            return 2;
        }
        try {
            steps = pemk::kit::parseScript(QString::fromUtf8(f.readAll()));
        } catch (const pemk::kit::ScriptError& e) {
            std::fprintf(stderr, "pemk_driver: %s\n", e.what());
            return 2;
        }
    }
    // The absolute path is taken before changing directory, so a relative --root is resolved
    // against the caller's directory; the operation then runs with the data root as its current
    // directory.
    const QString absRoot = QDir(root).absolutePath();
    if (!QDir::setCurrent(absRoot)) {
        std::fprintf(stderr, "pemk_driver: cannot enter data root %s\n", absRoot.toUtf8().constData());
        return 2;
    }

    pemk::kit::ScriptBackend script(std::move(steps));
    pemk::kit::ScopedBackend use(script);
    int shots = 0;
    // The picture's file: its order and the title, safe for any file system.
    const auto shotPath = [&shots, &shotDir](const QString& title) {
        // Example: a third picture titled "Selecionar Mês/Ano" becomes
        // "03-Selecionar_Mês_Ano.png". The space and '/' turn into '_', accented letters stay, and
        // the counter is padded to two digits.
        QString name = title.simplified().left(40);
        for (QChar& ch : name)
            if (!ch.isLetterOrNumber())
                ch = QLatin1Char('_');
        return shotDir + QString("/%1-%2.png").arg(++shots, 2, 10, QLatin1Char('0')).arg(name);
    };
    if (!shotDir.isEmpty())
        QDir().mkpath(shotDir);
    // Hooks are installed only when one of the two features was asked for. Each offence becomes a
    // "layout" note under the window's title, so it is printed with the other records at the end.
    if (layoutCheck || !shotDir.isEmpty()) {
        // Reports start from the main window, which fills the screen: a window sized
        // from the one in front (the text preview) is checked at that size.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            script.setFrontWindowSize(screen->availableGeometry().size());
        // The hooks capture main's locals by reference; these outlive the operation call below,
        // which is the only place the hooks can fire.
        script.onShown = [&](pemk::kit::Dialog& dlg) {
            if (layoutCheck)
                for (const QString& offence : pemk::driver::layoutOffences(dlg))
                    script.note(QStringLiteral("layout"), dlg.title(), offence);
            if (!shotDir.isEmpty())
                pemk::driver::saveShot(dlg, shotPath(dlg.title()));
        };
        script.onMainWindow = [&](pemk::kit::MainWindow& win) {
            if (layoutCheck)
                for (const QString& offence : pemk::driver::mainWindowOffences(win))
                    script.note(QStringLiteral("layout"), win.title(), offence);
            if (!shotDir.isEmpty())
                pemk::driver::saveShot(win, shotPath(win.title()));
        };
        script.onPreview = [&](const pemk::kit::Printer& job, const QString& title) {
            if (layoutCheck)
                for (const QString& offence : pemk::driver::previewOffences(job, title))
                    script.note(QStringLiteral("layout"), title, offence);
            if (!shotDir.isEmpty())
                pemk::driver::saveShot(job, title, shotPath(title));
        };
    }
    // The print dialog offers the fake printers; the script's `printer` step picks one.
    pemk::kit::ScriptedPrinterSystem printerList(
        printers.empty() ? pemk::kit::ScriptedPrinterSystem::standardList() : std::move(printers));
    pemk::kit::ScopedPrinterSystem usePrinters(printerList);
    int code = 0;
    QString failure;
    try {
        // Exit codes: whatever the operation returns, 3 for a script error, the code a registered
        // translator gives for its own exit exception, and 4 for any other exception.
        code = (*op)(pemk::kit::OperationContext{absRoot, opArgs, script});
    } catch (const pemk::kit::ScriptError& e) {
        failure = e.message();
        code = 3;
    } catch (...) {
        // The exception is rethrown only to reach what() when no translator claimed it.
        const std::exception_ptr e = std::current_exception();
        if (auto translated = pemk::kit::translateExit(e)) {
            code = *translated;
        } else {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                failure = QString("uncaught exception: ") + ex.what();
            } catch (...) {
                failure = "uncaught exception";
            }
            code = 4;
        }
    }
    // Records come first, then at most one summary line (a script error, another error, or steps
    // the script never used), then the exit line. Unused steps are reported only when nothing
    // failed.
    for (const auto& r : script.records())
        print(r.toLine());
    if (code == 3)
        print("script-error " + failure);
    else if (!failure.isEmpty())
        print("error " + failure);
    else if (script.pendingSteps() > 0)
        print(QString("unused-steps %1").arg(script.pendingSteps()));
    print(QString("exit %1").arg(code));
    std::fflush(stdout);
    // The process status equals the operation's code.
    return code;
}
