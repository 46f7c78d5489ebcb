// An account's entries of the year: rows, running balance, placeholders and refusals.
#include "engine/accountentries.h"
#include "support/enginefixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;
using engine::AccountEntriesOutcome;
using engine::Balance;
using engine::Chart;

namespace {

// One entry of a month's batch file; the same cents are stored as both the debit and the credit
// value.
struct Line {
    const char* date;
    const char* debit;
    const char* credit;
    int64_t cents;
    const char* comple;
};

// The chart has two records. Record 1 has only a January opening balance of 900, and record 2 is
// account 000019 with a January opening of 10000 and a 1-cent January debit figure.
class EngineAccountEntries : public test::EngineRoot {
protected:
    void SetUp() override
    {
        make(engine::PLANO());
        auto t = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        engine::ChartRecord pla(*t);
        t->append();  // record 1: only a January opening balance
        pla.setRaw(Chart::P_CODIGO, "000027");
        pla.setBalance(1, Balance::SI, base::Money::fromCents(900));
        t->commit();
        t->append();  // record 2: CAIXA, with figures
        pla.setRaw(Chart::P_CODIGO, "000019");
        pla.setRaw(Chart::P_CODCTA, "11010001");
        pla.setRaw(Chart::P_NOME, "CAIXA");
        pla.setBalance(1, Balance::SI, base::Money::fromCents(10000));
        pla.setBalance(1, Balance::DE, base::Money::fromCents(1));
        t->commit();
    }
    // Creates the batch file for month mm of year 24 and numbers its entries 000001 onwards in the
    // order given; an empty list still creates the file.
    void month(const char* mm, const std::vector<Line>& lines)
    {
        make(engine::LOTE(mm, "24"));
        auto t = open(engine::LOTE(mm, "24"), xbase::OpenMode::Exclusive);
        engine::EntryRecord e(*t);
        int n = 0;
        for (const Line& l : lines) {
            t->append();
            e.setRaw(engine::Entry::LANCAM, QString::number(++n).rightJustified(6, '0').toStdString());
            e.setDtos(engine::Entry::DATALA, l.date);
            e.setRaw(engine::Entry::CONTAD, l.debit);
            e.setRaw(engine::Entry::CONTAC, l.credit);
            e.setMoney(engine::Entry::VALORD, base::Money::fromCents(l.cents));
            e.setMoney(engine::Entry::VALORC, base::Money::fromCents(l.cents));
            e.setRaw(engine::Entry::HISTOR, "001");
            e.setRaw(engine::Entry::COMPLE, l.comple);
            t->commit();
        }
    }
    // Each row is flattened to entry|date|debit|credit|complement|debit amount|balance, so one
    // comparison checks order, placeholders and balances.
    static std::vector<std::string> rows(const engine::AccountEntries& e)
    {
        std::vector<std::string> out;
        for (const auto& r : e.rows)
            out.push_back((r.lancam + "|" + r.date + "|" + r.debit + "|" + r.credit + "|" + r.comple).toStdString() +
                          "|" + std::to_string(r.debitAmount.cents()) + "|" + std::to_string(r.balance.cents()));
        return out;
    }
    // Every run asks for year "24", matching the files month() creates.
    AccountEntriesOutcome run(uint32_t recno, engine::AccountEntries& e)
    {
        return engine::accountEntries(session, "24", recno, progress, notices, e);
    }
};

// Traced for 000019 from 10000: 05/01 is credited 200, giving 9800. OUTRA, which does not involve
// the account, is left out. AMBOS sits on both sides and keeps 9800. VENDA adds 500 for 10300. The
// empty February file gives a blank placeholder row, March has no file and gives no row, and April
// adds 50 for 10350. Debits are 500+300+50=850, credits 200+300=500, and the three files are
// January, February and April.
TEST_F(EngineAccountEntries, RowsInDateOrderWithTheRunningBalance)
{
    month("01", {{"20240110", "000019", "000043", 500, "VENDA"},
                 {"20240105", "000043", "000019", 200, "PAGTO"},
                 {"20240107", "000050", "000043", 999, "OUTRA"},
                 {"20240108", "000019", "000019", 300, "AMBOS"}});
    month("02", {});
    month("04", {{"20240401", "000019", "", 50, "ABRIL"}});
    engine::AccountEntries e;
    ASSERT_EQ(run(2, e), AccountEntriesOutcome::Listed);
    EXPECT_EQ(rows(e), (std::vector<std::string>{
                           "000002|05/01/2024|000043|000019|PAGTO|200|9800",
                           "000004|08/01/2024|000019|000019|AMBOS|300|9800",
                           "000001|10/01/2024|000019|000043|VENDA|500|10300",
                           "0|  /  /    |0|0|Em Branco Mes:02/24|0|0",
                           "000001|01/04/2024|000019||ABRIL|50|10350",
                       }));
    EXPECT_EQ(e.debits.cents(), 850);
    EXPECT_EQ(e.credits.cents(), 500);
    EXPECT_EQ(e.files, 3);
    EXPECT_EQ(e.lastMonth, "12");
    EXPECT_EQ(e.code, "000019");
    EXPECT_EQ(progress.lines, (QStringList{"phase Processamento...", "text Aguarde somando resultados", "text Recuperando Lotes:0124",
                                           "text Recuperando Lotes:0224", "text Recuperando Lotes:0424"}));
    EXPECT_TRUE(notices.notices.empty());
}

// The chart's January opening of 10000 is not used when there is no January file, so March's 700
// is the first balance.
TEST_F(EngineAccountEntries, WithoutJanuaryTheBalanceStartsAtZero)
{
    month("03", {{"20240301", "000019", "000043", 700, "MARCO"}});
    engine::AccountEntries e;
    ASSERT_EQ(run(2, e), AccountEntriesOutcome::Listed);
    EXPECT_EQ(rows(e), std::vector<std::string>{"000001|01/03/2024|000019|000043|MARCO|700|700"});
}

// The same result object is reused across three runs. Record 1 has no monthly values; record 2 has
// no batch files until May's is created. Once May's index is removed, the run stops with lastMonth
// set to that month, and the notice names month 05 and year 24.
TEST_F(EngineAccountEntries, Refusals)
{
    engine::AccountEntries e;
    EXPECT_EQ(run(1, e), AccountEntriesOutcome::NoValues);
    EXPECT_EQ(run(2, e), AccountEntriesOutcome::NoFiles);
    month("05", {{"20240501", "000019", "000043", 700, "MAIO"}});
    QFile::remove(QString::fromStdString(session.indexPath(engine::LOTE("05", "24"))));
    EXPECT_EQ(run(2, e), AccountEntriesOutcome::IndexMissing);
    EXPECT_EQ(e.lastMonth, "05");
    EXPECT_EQ(notices.lines(),
              (QStringList{"info \"Atenção\" \"Esta conta não possui valores lançados mensalmente , não e possivel "
                           "acessar lançamentos\"",
                           "info \"informação\" \"Não foi encontrados lotes para capturar lançamentos\"",
                           "info \"Informação\" \"Necessário acessar Digitação do Lote do Mês:05 e Ano:24\""}));
}

} // namespace
