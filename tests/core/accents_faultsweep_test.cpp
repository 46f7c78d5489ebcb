// The accent conversion with one call of the file layer failing (support/faultsweep.h),
// every write, flush, open, rename, truncation and erasure of the run in turn: either a
// failure said with the system's reason and both tables as they were, or "Concluído
// Processamento" over the tables of a clean conversion, never an index left marked.
#include "core/accents.h"
#include "support/screensweep.h"

#include <gtest/gtest.h>

using namespace pemk;

namespace {

using FaultSweep = test::ScreenSweepRoot;

TEST_F(FaultSweep, AccentConversion)
{
    core::App::get().TEMP = QStringLiteral("EMP01");
    makeBooks({"000011", "000022", "000033"});
    {
        core::TablePtr plano = core::USE(core::PLANO(), true);
        ASSERT_TRUE(plano);
        const char* names[] = {"MANUTEN\xC7\xC3O", "Caixa", "Dep\xF3sitos"};
        int i = 0;
        for (plano->goTop(); !plano->eof(); plano->skip()) {
            plano->setStr("P_NOME", names[i++]);
            plano->commit();
        }
        core::TablePtr histor = core::USE(core::HISTOR(), true);
        ASSERT_TRUE(histor);
        for (const char* text : {"Pagto sal\xE1rio", "Tarifa", "Transfer\xEAncia"}) {
            ASSERT_TRUE(core::appendRecord(*histor));
            histor->setStr("H_DESCRI", text);
            histor->commit();
        }
    }
    core::CLOSEALL();
    const test::Files before = test::snapshot(root);
    const auto run = [&](QString& said) {
        test::WatchedBackend sb(root);
        sb.answerOk().answerOk().answerOk();
        return runScreen(sb, [] { core::TROCCHAR1(); }, QStringLiteral("Concluído Processamento"), {}, said);
    };
    sweep("accent conversion", before, run, failEveryCall);
}

} // namespace
