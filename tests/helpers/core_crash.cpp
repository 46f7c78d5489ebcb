// Ends itself through the error handler: core_crash <mode> <data root>.
// Modes: uncaught, segv, abort, reenter, forced. The dialog's file line is printed as
// "DIALOG <text>"; "AFTER" is printed only if the handler failed to end the process.
#include "core/app.h"
#include "core/errorsys.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

using namespace pemk::core;

namespace {
ErrorInfo someError()
{
    ErrorInfo e;
    e.subSystem = QStringLiteral("TESTE");
    e.subCode = 1;
    e.description = QStringLiteral("erro provocado");
    return e;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    App::get().TMAE = QString::fromLocal8Bit(argv[2]);
    errorHooks().showDialog = [mode](const ErrorDialogTexts& t) {
        std::printf("DIALOG %s\n", t.fileLine.toUtf8().constData());
        std::fflush(stdout);
        if (mode == QLatin1String("reenter"))
            ERRORDIALOG(someError());  // an error while the dialog runs
    };
    errorHooks().setting = [](const QString&) { return QString(); };
    errorHooks().openTables = {};
    errorHooks().releaseResources = [] {};
    ERRORSYS();

    if (mode == QLatin1String("uncaught") || mode == QLatin1String("reenter")) {
        throw std::runtime_error("falha");
    } else if (mode == QLatin1String("segv")) {
        std::raise(SIGSEGV);
    } else if (mode == QLatin1String("abort")) {
        std::abort();
    } else if (mode == QLatin1String("forced")) {
        return runProtected([] { ERRORDIALOG(someError()); });
    }
    std::printf("AFTER\n");
    return 0;
}
