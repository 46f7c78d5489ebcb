// The accent conversion with one call of the file layer failing (support/faultsweep.h),
// every write, flush, open, rename, truncation and erasure of the run in turn: either a
// failure said with the system's reason and both tables as they were, or "Concluído
// Processamento" over the tables of a clean conversion, never an index left marked. The
// same for the cash-book tool, which says nothing when it is done.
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

// The cash book's tables (the company's with an index over a converted field), twenty
// records of texts to convert and a few of standard texts.
TEST_F(FaultSweep, CashBookAccentConversion)
{
    core::App::get().TEMP = QStringLiteral("EMP01");
    const std::string cash = root.toStdString() + "/EMP01/livcaixa.dbf";
    const std::string hist = root.toStdString() + "/historic.dbf";
    {
        xbase::Table::create(cash, {{"HISTOR1", 'C', 40, 0, 0}, {"HISTOR2", 'C', 40, 0, 0}});
        auto c = xbase::Table::open(cash, xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(c);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(c->append());
            c->setStr("HISTOR1", "Pagto n\x87\xC6o " + std::to_string(i));
            c->setStr("HISTOR2", i % 2 ? "Dep\xA2sito" : "Caixa");
            c->commit();
        }
        c->createTags({{"HIST1", "UPPER(HISTOR1)"}});
        xbase::Table::create(hist, {{"NOMEHIS", 'C', 40, 0, 0}});
        auto h = xbase::Table::open(hist, xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(h);
        for (const char* text : {"Sa\xC3" "de", "Tarifa", "Transfer\x88ncia"}) {
            ASSERT_TRUE(h->append());
            h->setStr("NOMEHIS", text);
            h->commit();
        }
    }
    xbase::Table::closeAll();
    const test::Files before = test::snapshot(root);
    const auto run = [&](QString& said) {
        test::WatchedBackend sb(root);
        sb.press(" &Ok ").answerOk().answerOk();
        runScreen(sb, [] { core::CONVCARA1(); }, QStringLiteral("\x01"), {}, said);
        return said.isEmpty();
    };
    sweep("cash-book accent conversion", before, run, failEveryCall);
    // A clean run converts every record, the index following the new values.
    ASSERT_TRUE(test::layFiles(root, before));
    QString said;
    ASSERT_TRUE(run(said)) << said.toStdString();
    auto c = xbase::Table::open(cash, xbase::OpenMode::Shared).table;
    c->setOrder(0);
    c->goBottom();
    EXPECT_EQ(c->str("HISTOR1"), "PAGTO NCAO 19");
    EXPECT_EQ(c->str("HISTOR2"), "DEPOSITO");
    c->setOrder(1);
    EXPECT_TRUE(c->seek("PAGTO NCAO 19"));
}

} // namespace
