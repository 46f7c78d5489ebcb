// Runs one engine run on company 01 of a data root, as engine_killable does, and holds it
// still at the steps given, each time until a line comes on its input:
//   engine_pausable <run> <data root> <step>...
// Steps are counted as engine_killable counts them (the run's meter moves, its own step
// hooks and the recovery's moments); step 0 is before the run starts. At each it prints
// "PAUSED <n>"; at the end "OUTCOME <number>" and one "NOTICE <line>" per notice.
#include "engine/recovery.h"
#include "support/killableruns.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

using namespace pemk::engine;

namespace {

std::set<long> pauses;
long count = 0;

void holdAt(long n)
{
    if (!pauses.count(n))
        return;
    std::printf("PAUSED %ld\n", n);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

void step() { holdAt(++count); }

class StepProgress : public NoProgress {
public:
    void setPosition(int) override { step(); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const std::string run = argv[1];
    for (int i = 3; i < argc; ++i)
        pauses.insert(std::atol(argv[i]));
    Session s;
    s.root = QString::fromLocal8Bit(argv[2]);
    s.company = QStringLiteral("EMP01");
    s.number = QStringLiteral("01");
    Recovery::checkpoint() = [](const char*) { step(); };
    StepProgress progress;
    RecordingNotices notices;
    holdAt(0);
    const int outcome = pemk::test::runByName(run, s, progress, notices, [] { step(); });
    if (outcome < 0)
        return 2;
    std::printf("OUTCOME %d\n", outcome);
    for (const QString& line : notices.lines())
        std::printf("NOTICE %s\n", line.toUtf8().constData());
    return 0;
}
