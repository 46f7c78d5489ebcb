// The undo of a posted month, the closing of result accounts, the year-end with its undo and
// the base-year set-up, run by the engine with recorders: figures, files and the exact
// notices of the normal paths. Their refusals and failures half-way are tested through the
// screens (tests/bookkeeping) and by killing them (interrupted_test.cpp).
#include "engine/baseyear.h"
#include "support/enginefixture.h"
#include "support/killableruns.h"
#include "xbase/path.h"

using namespace pemk;
using engine::Period;

namespace {

using Lines = std::vector<std::string>;

// Recorded lines as plain strings, which a failing test prints readably.
Lines text(const QStringList& lines)
{
    // Turns the recorded Qt lines into `std::string`s.
    Lines out;
    for (const QString& l : lines)
        out.push_back(l.toStdString());
    return out;
}

// Runs the closing operations on a company whose history, control, DADOSENC and chart tables are
// built in SetUp.
class ClosingRuns : public test::EngineBooks {
protected:
    // Three history texts, and one control record whose March journal count is 7, the value the
    // year-end test expects to move to the archive and back.
    void SetUp() override
    {
        {
            make(engine::HISTOR());
            auto his = open(engine::HISTOR(), xbase::OpenMode::Exclusive);
            for (const char* code : {"001", "010", "011"}) {
                his->append();
                his->setStr("H_CODIGO", code);
                his->setStr("H_DESCRI", std::string("TEXTO ") + code);
                his->commit();
            }
        }
        make(engine::CONTROLE());
        {
            auto con = open(engine::CONTROLE(), xbase::OpenMode::Exclusive);
            con->append();
            engine::ControlRecord rec(*con);
            rec.setPages(3, 7);
            con->commit();
        }
        make(engine::DADOSENC());
        make(engine::PLANO());
    }

    // 03/24 keyed and posted: an expense paid and a revenue received in cash.
    void postMarch()
    {
        // Builds March 2024 of the company: a chart where account 000001 opens with 100000 cents,
        // then two keyed entries posted with `postMonth`.
        chainFor("02", "24", "23");
        makeChart(3, {{"000001", "1.1.01", "4", 100000},
                      {"000011", "3.1.01", "4", 0},
                      {"000021", "4.1.01", "4", 0},
                      {"000030", "2.9.01", "4", 0},
                      {"000031", "2.9.02", "4", 0},
                      {"000032", "2.9.03", "4", 0}});
        // An expense of 20000 (debit 000011, credit 000001) and a revenue of 50000 (debit 000001,
        // credit 000021).
        makeEntries("03", "24", {{"20240305", "000011", "000001", 20000, 20000},
                                 {"20240310", "000001", "000021", 50000, 50000}});
        // The posting must succeed silently, so each test starts from a clean notice list.
        ASSERT_EQ(engine::postMonth(session, Period(3, 24), progress, notices), engine::PostingOutcome::Posted);
        ASSERT_TRUE(notices.notices.empty());
        // Clearing the progress log here lets each test check only its own progress lines.
        progress.lines.clear();
    }

    // The journal's page count of March in a control table.
    int64_t marchPages(const engine::TableDef& def)
    {
        // The first record of the given control table.
        auto t = open(def);
        t->goTop();
        return engine::ControlRecord(*t).pages(3);
    }
};

TEST_F(ClosingRuns, UndoOfAPostedMonth)
{
    postMarch();
    // Precondition: 000001 holds 100000 + 50000 − 20000 = 130000, which is also April's opening,
    // and the other two accounts hold their movement.
    ASSERT_EQ(chart(3, "P04SI"), (Lines{"000001 100000 50000 20000 130000 130000", "000011 0 20000 0 20000 20000",
                                        "000021 0 0 50000 -50000 -50000", "000030 0 0 0 0 0", "000031 0 0 0 0 0",
                                        "000032 0 0 0 0 0"}));
    EXPECT_EQ(engine::undoPosting(session, Period(3, 24), progress, notices), engine::UndoOutcome::Undone);
    EXPECT_EQ(text(notices.lines()), (Lines{"info \"Informação\" \"Mês restaurado com sucesso\""}));
    EXPECT_EQ(text(progress.lines),
              (Lines{"phase Restaurando Lançamentos", "text Preparando...", "text Aguarde restaurando lançamentos..",
                     "phase Restaurando Saldos", "text Preparando...", "text Aguarde restaurando saldos.."}));
    // The undo removes March's journal.
    EXPECT_FALSE(exists(engine::DIAR("03", "24")));
    // The figures go back to the opening balance alone, April included.
    EXPECT_EQ(chart(3, "P04SI"), (Lines{"000001 100000 0 0 0 0", "000011 0 0 0 0 0", "000021 0 0 0 0 0",
                                        "000030 0 0 0 0 0", "000031 0 0 0 0 0", "000032 0 0 0 0 0"}));
    // The keyed entries' file is still there after the undo.
    EXPECT_TRUE(exists(engine::LOTE("03", "24")));
    EXPECT_TRUE(noWorkFiles());
}

TEST_F(ClosingRuns, ClosingOfResultAccountsIntoProfit)
{
    postMarch();
    // The check comes first, then the closing with the test's settings.
    EXPECT_EQ(engine::checkResultClose(session, Period(3, 24), progress, notices),
              engine::ResultCloseOutcome::Closed);
    EXPECT_EQ(engine::closeResultAccounts(session, Period(3, 24), test::closingSettings(), notices),
              engine::ResultCloseOutcome::Closed);
    EXPECT_EQ(text(notices.lines()), (Lines{"tone info \"Informação\" \"Encerramento de Contas Concluído com Sucesso\""}));
    EXPECT_EQ(text(progress.lines),
              (Lines{"text Aguade, verificando arquivos do sistema...", "text Aguade, abrindo arquivos do sistema..."}));
    // The expense and the revenue go into the result account, the result (a credit) into profit.
    EXPECT_EQ(journal("03", "24"), (Lines{"000001|000011|3.1.01|000001|20000|0|20240305",
                                          "000001|000001|1.1.01|000011|0|20000|20240305",
                                          "000002|000001|1.1.01|000021|50000|0|20240310",
                                          "000002|000021|4.1.01|000001|0|50000|20240310",
                                          "000003|000011|3.1.01|      |0|20000|20240331",
                                          "000004|000030|2.9.01|      |20000|0|20240331",
                                          "000005|000021|4.1.01|      |50000|0|20240331",
                                          "000006|000030|2.9.01|      |0|50000|20240331",
                                          "000007|000030|2.9.01|      |30000|0|20240331",
                                          "000008|000031|2.9.02|      |0|30000|20240331"}));
    // The expense and revenue accounts now close at 0, and profit holds −30000, the credit.
    EXPECT_EQ(chart(3, "P04SI"), (Lines{"000001 100000 50000 20000 130000 130000", "000011 0 20000 20000 0 0",
                                        "000021 0 50000 50000 0 0", "000030 0 50000 50000 0 0",
                                        "000031 0 0 30000 -30000 -30000", "000032 0 0 0 0 0"}));
    // 2 keyed + 6 closing entries = 8 records.
    EXPECT_EQ(open(engine::LOTE("03", "24"))->recCount(), 8u);
    EXPECT_TRUE(noWorkFiles());
}

TEST_F(ClosingRuns, YearEndAndItsUndo)
{
    chainFor("11", "24", "23");
    // An empty December journal for 2024.
    make(engine::DIAR("12", "24"));
    makeChart(3, {{"000001", "1.1.01", "4", 100000}, {"000011", "3.1.01", "4", 0}});
    {
        auto t = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        engine::ChartRecord pla(*t);
        t->goTop();
        // December's closing balance of 000001 is 130000, the figure the new year must open with.
        pla.setBalance(12, engine::Balance::SF, base::Money::fromCents(130000));
        t->commit();
    }
    // December as it stands before the year-end, to compare with the archive and with the restored
    // chart.
    const Lines before = chart(12, "P03SI");
    EXPECT_EQ(engine::closeYear(session, 24, progress, notices), engine::YearCloseOutcome::Closed);
    EXPECT_EQ(text(notices.lines()), (Lines{"info \"Informação\" \"Este ano foi encerrado com sucesso.\""}));
    EXPECT_EQ(text(progress.lines), (Lines{"phase  Arquivos 1/1", "text Criando Arquivos.", "phase  Arquivos 1/1",
                                           "text Criando Arquivos.", "phase Finalizando Ano", "text Processando..."}));
    // The archive keeps the year; the new year opens with December's closing balance.
    EXPECT_EQ(chart(12, "P03SI", engine::PLANOyy("24")), before);
    // January opens with December's 130000, and the months' movement starts empty.
    EXPECT_EQ(chart(1, "P12SF"), (Lines{"000001 130000 0 0 0 0", "000011 0 0 0 0 0"}));
    // The archived control keeps March's 7 pages, while the live control starts the new year at 0.
    EXPECT_EQ(marchPages(engine::CONTROyy("24")), 7);
    EXPECT_EQ(marchPages(engine::CONTROLE()), 0);
    EXPECT_TRUE(noWorkFiles());

    notices.notices.clear();
    // The undo brings back the chart and the control pages and removes both archive files.
    EXPECT_EQ(engine::undoYearClose(session, 24, notices), engine::YearUndoOutcome::Undone);
    EXPECT_EQ(text(notices.lines()), (Lines{"tone info \"Informação\" \"Este ano foi restaurado com sucesso.\""}));
    EXPECT_EQ(chart(12, "P03SI"), before);
    EXPECT_EQ(marchPages(engine::CONTROLE()), 7);
    EXPECT_FALSE(exists(engine::PLANOyy("24")));
    EXPECT_FALSE(exists(engine::CONTROyy("24")));
    EXPECT_TRUE(noWorkFiles());
}

TEST_F(ClosingRuns, BaseYearOfANewCompany)
{
    const std::string done = "info \"Informação\" \"Base Contabilidade criada com sucesso, a digitação pode ser "
                             "feita a partir do mês de Janeiro\"";
    const std::string made = "tone info \"Atenção\" \"Mês Base já Criado\"";
    const std::string overwrite =
        "question \"Atenção usuario\" \"Atenção ja existe o mês criado do Diario voce deseja Sobrepor o arquivo ?\"";
    // A fresh company for each case, with or without a December 2023 journal already there.
    struct Case {
        const char* what;
        bool journalThere;
        std::deque<bool> answers;
        Lines notices;
        engine::BaseYearOutcome outcome;
    } cases[] = {
        {"nothing there", false, {}, {done}, engine::BaseYearOutcome::Created},
        {"journal there, overwrite", true, {true}, {made, overwrite, done}, engine::BaseYearOutcome::Created},
        {"journal there, declined", true, {false}, {made, overwrite}, engine::BaseYearOutcome::Declined},
    };
    // The four files the base-year set-up creates for December 2023.
    const engine::TableDef files[] = {engine::LOTE("12", "23"), engine::DIAR("12", "23"), engine::PLANOyy("23"),
                                      engine::CONTROyy("23")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Erasing them at the start of each case keeps one case's files from reaching the next.
        for (const auto& def : files) {
            xbase::eraseFile(session.tablePath(def));
            xbase::eraseFile(session.indexPath(def));
        }
        // A journal that is already there makes the set-up say so and ask whether to overwrite it.
        if (c.journalThere)
            make(engine::DIAR("12", "23"));
        notices.notices.clear();
        notices.answers = c.answers;
        EXPECT_EQ(engine::setUpBaseYear(session, Period(12, 23), notices), c.outcome);
        EXPECT_EQ(text(notices.lines()), c.notices);
        const bool created = c.outcome == engine::BaseYearOutcome::Created;
        for (const auto& def : files)
            EXPECT_EQ(exists(def), created || def.file == engine::DIAR("12", "23").file) << def.file;
        EXPECT_TRUE(noWorkFiles());
    }
}

} // namespace
