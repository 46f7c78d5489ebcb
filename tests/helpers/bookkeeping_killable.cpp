// Runs the import of another product's text export into company 01's March 2024 (the test
// driver's IMPORTARALTERDATA) and stops still at its k-th step, for a test to kill it there:
//   bookkeeping_killable <data root> <export file> <k>
// Steps are the recovery's moments and each line the import's wait box shows. At step k it
// prints "PAUSED" and waits to be killed; with k = 0 it runs to the end and prints one
// "STEP <n> <name>" line per recovery moment, then "COUNT <steps>", "OUTCOME <code>" and each
// message box as "NOTICE <text>".
#include "stepbackend.h"
#include "bookkeeping/entries_extras.h"
#include "engine/recovery.h"
#include "kit/operations.h"
#include "kit/scripted.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

using namespace pemk;

namespace {

class ImportSteps : public test::StepBackend {
public:
    void setWaitText(const QString& text) override
    {
        StepBackend::setWaitText(text);
        test::killSteps.step(nullptr);
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    test::killSteps.target = std::atol(argv[3]);
    engine::Recovery::checkpoint() = [](const char* moment) { test::killSteps.step(moment); };
    bookkeeping::registerEntryExtrasOperations();
    const kit::Operation* op = kit::findOperation(QStringLiteral("IMPORTARALTERDATA"));
    if (!op)
        return 2;
    ImportSteps sb;
    sb.answerYes().answer(QString::fromLocal8Bit(argv[2]));
    int code = 0;
    {
        kit::ScopedBackend scope(sb);
        code = (*op)(kit::OperationContext{QString::fromLocal8Bit(argv[1]), {"01", "03", "24"}, sb});
    }
    std::printf("COUNT %ld\nOUTCOME %d\n", test::killSteps.count, code);
    for (const kit::Record& m : sb.messages())
        std::printf("NOTICE %s\n", m.text.toUtf8().constData());
    return 0;
}
