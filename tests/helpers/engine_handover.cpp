// Hands over the seven SINCO files of year 25 into a folder and stops still at the k-th
// call of the file layer that changes a file, for a test to kill it there:
//   engine_handover [settle] <folder> <k>.
// With "settle" it settles instead what an earlier hand-over left in the folder, counted
// the same way.
// The new files hold "new <name>"; an older name of the set, "plano25.txt", is erased by the
// hand-over. Only the calls of the hand-over itself count (not the writing of the files).
// At step k it prints "PAUSED" and waits to be killed; with k = 0 it runs to the end and
// prints one "STEP <n> <kind>" line per call, then "COUNT <steps>" and "OUTCOME 0" (1 when
// the hand-over failed).
#include "killstep.h"
#include "engine/filehandover.h"
#include "engine/sinco.h"
#include "xbase/osfile.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace pemk;

namespace {

void watch(const xbase::os::Call& call)
{
    switch (call.kind) {
    case xbase::os::FaultWrite: test::killSteps.step("write"); break;
    case xbase::os::FaultFlush: test::killSteps.step("flush"); break;
    case xbase::os::FaultRename: test::killSteps.step("rename"); break;
    case xbase::os::FaultUnlink: test::killSteps.step("unlink"); break;
    default: test::killSteps.step("other"); break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool settle = argc > 1 && std::string(argv[1]) == "settle";
    if (argc < (settle ? 4 : 3))
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[settle ? 2 : 1]);
    test::killSteps.target = std::atol(argv[settle ? 3 : 2]);
    if (settle) {
        xbase::os::watchCalls(&watch);
        const bool ok = engine::settleHandOvers(folder);
        xbase::os::watchCalls(nullptr);
        std::printf("COUNT %ld\nOUTCOME %d\n", test::killSteps.count, ok ? 0 : 1);
        return 0;
    }
    std::vector<std::unique_ptr<engine::FileHandover>> files;
    std::vector<engine::SetMove> moves;
    for (const QString& name : engine::sinco::fileNames(QStringLiteral("25"))) {
        auto f = engine::FileHandover::begin(folder, name, nullptr);
        const QByteArray bytes = "new " + name.toUtf8();
        if (!f || !f->write(bytes.constData(), size_t(bytes.size())) || !f->finish())
            return 2;
        moves.push_back({f->tempPath(), f->finalPath()});
        files.push_back(std::move(f));
    }
    xbase::os::watchCalls(&watch);
    QString failed;
    const bool ok = engine::handOverSet(folder, moves, {QStringLiteral("plano25.txt")}, &failed);
    xbase::os::watchCalls(nullptr);
    if (ok)
        for (auto& f : files)
            f->placed();
    std::printf("COUNT %ld\nOUTCOME %d\n", test::killSteps.count, ok ? 0 : 1);
    return 0;
}
