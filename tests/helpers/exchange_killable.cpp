// Runs a restore, a backup or the entry import of the program on a data root and stops still
// at its k-th step, for a test to kill it there:
//   exchange_killable <restore1|restore2|backup2|import> <data root> <company> <k>.
// The archive is read from drive D: of the settings (PEMK_CONFIG_DIR): "contab.zip" for
// restore1 (every company), "EMPnn.zip" for restore2 (the company given). The import
// (IMPOR0011) reads "imp.txt" of the data root into 03/24. The backup of the company given
// (backup2) writes "EMPnn.zip" on drive D:.
// Steps are the recovery's moments and each time the run lets the screen's events through
// (once per entry of the archive). At step k it prints "PAUSED" and waits to be
// killed; with k = 0 it runs to the end and prints one "STEP <n> <name>" line per recovery
// moment, then "COUNT <steps>", "OUTCOME 0" and each message box as "NOTICE <text>".
#include "stepbackend.h"
#include "core/app.h"
#include "core/tables.h"
#include "engine/recovery.h"
#include "exchange/backup.h"
#include "exchange/entryimport.h"
#include "kit/scripted.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace pemk;

namespace {

void step(const char* name) { pemk::test::killSteps.step(name); }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const std::string run = argv[1];
    pemk::test::killSteps.target = std::atol(argv[4]);
    core::App& a = core::App::get();
    a.TMAE = QString::fromLocal8Bit(argv[2]);
    a.VNUMREMP = QString::fromLocal8Bit(argv[3]);
    a.TEMP = QStringLiteral("EMP") + a.VNUMREMP;
    exchange::setRemovableMediaLister([] { return QStringList(); });
    engine::Recovery::checkpoint() = [](const char* moment) { step(moment); };
    test::StepBackend sb;
    if (run == "import")
        sb.type(QStringLiteral("Mês"), QStringLiteral("03"))
            .type(QStringLiteral("Ano"), QStringLiteral("24"))
            .press(QStringLiteral("&Ok"))
            .type(QStringLiteral("Pasta e Nome da Origem 1ª"), QStringLiteral("imp.txt"))
            .press(QStringLiteral("&Ok"));
    else
        sb.choose(QStringLiteral("Unidade"), QStringLiteral("D:")).press(QStringLiteral("&Ok"));
    {
        kit::ScopedBackend scope(sb);
        if (run == "restore1")
            exchange::COPIARES1();
        else if (run == "restore2")
            exchange::COPIARES2();
        else if (run == "backup2")
            exchange::COPIASEG2();
        else if (run == "import")
            exchange::IMPOR0011();
        else
            return 2;
    }
    core::CLOSEALL();
    std::printf("COUNT %ld\nOUTCOME 0\n", pemk::test::killSteps.count);
    for (const kit::Record& m : sb.messages())
        std::printf("NOTICE %s\n", m.text.toUtf8().constData());
    return 0;
}
