// Runs one engine run on company 01 of a data root and stops still at its k-th step, for a
// test to kill it there: engine_killable <run> <data root> <k>.
// Runs: post, undo (month 03/24), close (result accounts of 03/24), yearclose, yearundo (24),
// rebuild (the index of 03/24's entry file).
// Steps are the run's meter moves, its own step hooks and the recovery's moments. At step k
// it prints "PAUSED" and waits to be killed; with k = 0 it runs to the end and prints one
// "STEP <n> <name>" line per recovery moment, then "COUNT <steps>" and "OUTCOME <number>".
#include "killstep.h"
#include "engine/recovery.h"
#include "support/killableruns.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace pemk::engine;

namespace {

void step(const char* name) { pemk::test::killSteps.step(name); }

class StepProgress : public NoProgress {
public:
    void setPosition(int) override { step(nullptr); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const std::string run = argv[1];
    pemk::test::killSteps.target = std::atol(argv[3]);
    Session s;
    s.root = QString::fromLocal8Bit(argv[2]);
    s.company = QStringLiteral("EMP01");
    s.number = QStringLiteral("01");
    Recovery::checkpoint() = [](const char* moment) { step(moment); };
    StepProgress progress;
    RecordingNotices notices;
    const int outcome = pemk::test::runByName(run, s, progress, notices, [] { step(nullptr); });
    if (outcome < 0)
        return 2;
    std::printf("COUNT %ld\nOUTCOME %d\n", pemk::test::killSteps.count, outcome);
    for (const QString& line : notices.lines())
        std::printf("NOTICE %s\n", line.toUtf8().constData());
    return 0;
}
