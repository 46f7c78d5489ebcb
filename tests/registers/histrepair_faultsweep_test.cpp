// The standard-text repair with one call of the file layer failing (support/faultsweep.h),
// every write, flush, open, rename, truncation and erasure of the run in turn: either a
// failure said with the system's reason, naming the file that failed, and the year's entry
// files as they were, or no message over the files of a clean repair.
#include "core/creators.h"
#include "kit/messages.h"
#include "registers/histrepair.h"
#include "support/screensweep.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

using FaultSweep = test::ScreenSweepRoot;

TEST_F(FaultSweep, StandardTextRepair)
{
    core::App::get().TEMP = QStringLiteral("EMP01");
    makeBooks({"000011"});
    for (const QString mm : {"01", "02"}) {
        {
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            core::CRIADBFL(*engine::Period::fromText(mm, QStringLiteral("24")));
        }
        core::CLOSEALL();
        core::TablePtr t = core::USE(core::tablePath(core::LOTE(mm.toStdString(), "24")), false);
        ASSERT_TRUE(t);
        int n = 0;
        for (const char* text : {"PAGTO FORNECEDOR", "VENDA", "DEP. BANCO ITAU"}) {
            ASSERT_TRUE(core::appendRecord(*t));
            core::setFieldText(*t, "LANCAM", QStringLiteral("%1").arg(++n, 6, 10, QLatin1Char('0')));
            core::setFieldText(*t, "COMPLE", QString::fromLatin1(text));
            t->commit();
            t->unlock();
        }
    }
    core::CLOSEALL();
    const std::vector<registers::HistMatch> table = {{"040", "PAGTO"}, {"012", "DEP. BANCO"}};
    const test::Files before = test::snapshot(root);
    const auto run = [&](QString& said) {
        test::WatchedBackend sb(root);
        sb.answerOk().answerOk();
        runScreen(sb, [&] {
            kit::MsgRun(QStringLiteral("w"), QString(), [&](kit::WaitBox& box) {
                registers::CORRIGIRHISTORICO(box, core::App::get().session(), [] { return engine::Period(12, 24); },
                                             table);
            });
        }, QStringLiteral("\x01"), {}, said);
        // A failure other than the recovery record's names the entry file or folder that failed.
        if (!said.isEmpty() && !said.contains(QStringLiteral("arquivo de recuperação"))) {
            EXPECT_TRUE(said.contains(QRegularExpression(
                QStringLiteral("Não foi possível (gravar|abrir) (o arquivo LOTE0[12]24\\.(DBF|CDX)|a pasta EMP01) \\("))))
                << said.toStdString();
        }
        return said.isEmpty();
    };
    sweep("standard-text repair", before, run, failEveryCall);
}

} // namespace
