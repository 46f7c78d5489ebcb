// Runs one repair of the program on company 01 of a data root and stops still at its k-th
// step, for a test to kill it there: registers_killable <run> <data root> <k>.
// Runs: structure (the check and repair of the company's tables), histfix (the
// standard-text repair of year 24 by the root's "CORRHIST.TXT").
// Steps are the recovery's moments and the run's passes over its records (each time it
// lets the screen's events through). At step k it prints "PAUSED" and waits to be killed;
// with k = 0 it runs to the end and prints one "STEP <n> <name>" line per recovery moment,
// then "COUNT <steps>", "OUTCOME 0" and each message box as "NOTICE <kind> <text>".
#include "stepbackend.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/tables.h"
#include "engine/recovery.h"
#include "kit/messages.h"
#include "kit/scripted.h"
#include "registers/histrepair.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace pemk;

namespace {

void step(const char* name) { pemk::test::killSteps.step(name); }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const std::string run = argv[1];
    pemk::test::killSteps.target = std::atol(argv[3]);
    core::App& a = core::App::get();
    a.TMAE = QString::fromLocal8Bit(argv[2]);
    a.TEMP = QStringLiteral("EMP01");
    a.VNUMREMP = QStringLiteral("01");
    engine::Recovery::checkpoint() = [](const char* moment) { step(moment); };
    test::StepBackend sb;
    {
        kit::ScopedBackend scope(sb);
        if (run == "structure") {
            core::CRIADBFF();
        } else if (run == "histfix") {
            kit::MsgRun(QStringLiteral("w"), QString(), [](kit::WaitBox& box) {
                registers::CORRIGIRHISTORICO(box, core::App::get().session(), [] { return engine::Period(12, 24); });
            });
        } else {
            return 2;
        }
    }
    core::CLOSEALL();
    std::printf("COUNT %ld\nOUTCOME 0\n", pemk::test::killSteps.count);
    for (const kit::Record& m : sb.messages())
        std::printf("NOTICE %s %s\n", m.kind.toUtf8().constData(), m.text.toUtf8().constData());
    return 0;
}
