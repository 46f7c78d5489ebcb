// Pemk: the program's entry. The data root is the working directory.
#include "core/errorsys.h"
#include "core/startup.h"
#include "core/tables.h"
#include "kit/qtbackend.h"
#include "kit/translations.h"
#include "program/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    pemk::core::ERRORSYS();
    pemk::kit::brazilianEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pemk"));
    pemk::kit::useBrazilianLocale(app);
    pemk::kit::QtBackend qt;
    pemk::kit::ScopedBackend scope(qt);
    pemk::program::registerAll();
    const int code = pemk::core::runProtected([] { pemk::core::MAIN(); });
    pemk::core::CLOSEALL();
    return code;
}
