// The income statement's figure walk on a small chart and entry file: the rows of the
// result accounts, the amounts from the entries with the closing entries left out, the
// monthly and accumulated figures and the totals of the groups.
#include "engine/incomestatement.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using base::Money;
using engine::Balance;
using engine::Chart;
using engine::Entry;

namespace {

class EngineIncomeStatement : public test::EngineRoot {
protected:
    // SetUp builds month 03/25: a chart whose records are appended out of code order (4101 first),
    // and an entry file holding one closing entry; both tables stay open exclusively in the fields
    // for the walk.
    void SetUp() override
    {
        make(engine::PLANO());
        chart = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        // Credit balances are negative: VENDAS opens at -5000, which adds to its credit of 30000
        // to give -35000 accumulated.
        add("4101", "4", "04", "000027", "VENDAS", -5000, 0, 30000);
        add("1", "0", "01", "", "ATIVO", 0, 0, 0);
        add("3", "0", "04", "", "DESPESAS", 0, 0, 0);
        add("31", "1", "04", "", "OPERACIONAIS", 0, 0, 0);
        add("3101", "4", "04", "000019", "ALUGUEL", 0, 15000, 0);
        add("3102", "4", "04", "000035", "SEM MOVIMENTO", 2000, 0, 0);
        add("4", "0", "04", "", "RECEITAS", 0, 0, 0);
        make(engine::LOTE("03", "25"));
        entries = open(engine::LOTE("03", "25"), xbase::OpenMode::Exclusive);
        entry("000019", "", 10000, "");
        entry("000019", "", 5000, std::string(97, ' ') + "#E#");  // a closing entry
        entry("", "000027", 30000, "");
    }
    void add(const char* codcta, const char* grau, const char* grupo, const char* codigo, const char* nome,
             int64_t si, int64_t de, int64_t cr)
    {
        engine::ChartRecord pla(*chart);
        chart->append();
        pla.setRaw(Chart::P_CODCTA, codcta);
        pla.setRaw(Chart::P_GRAU, grau);
        pla.setRaw(Chart::P_GRUPO, grupo);
        pla.setRaw(Chart::P_CODIGO, codigo);
        pla.setRaw(Chart::P_NOME, nome);
        // The balances are stored for month 3, the month the walk is asked for, and the walk reads
        // only the opening balance: ALUGUEL's debit of 15000 never shows; its figure of 10000
        // comes from the entries.
        pla.setBalance(3, Balance::SI, Money::fromCents(si));
        pla.setBalance(3, Balance::DE, Money::fromCents(de));
        pla.setBalance(3, Balance::CR, Money::fromCents(cr));
        chart->commit();
    }
    void entry(const char* debit, const char* credit, int64_t value, const std::string& comple)
    {
        engine::EntryRecord e(*entries);
        entries->append();
        e.setRaw(Entry::CONTAD, debit);
        e.setRaw(Entry::CONTAC, credit);
        // Only a side with an account code carries the value; the other side stays at a default
        // Money.
        e.setMoney(Entry::VALORD, *debit ? Money::fromCents(value) : Money());
        e.setMoney(Entry::VALORC, *credit ? Money::fromCents(value) : Money());
        e.setRaw(Entry::COMPLE, comple);
        entries->commit();
    }
    // The rows as text: "-" for a record that gives none, "G code name amount" with "(hidden)"
    // for a group without figures, "A code name amount" for an analytic account.
    std::vector<std::string> rows(bool accumulated, engine::IncomeStatement* out = nullptr)
    {
        engine::IncomeStatementOptions o;
        o.month = QStringLiteral("03");
        o.accumulated = accumulated;
        o.revenueGroup = QStringLiteral("4");
        o.expenseGroup = QStringLiteral("3");
        // The mask is what turns code "3101" into "3.1.01" in the rows; the result groups are
        // found by their first digit, so account "1" gives no row.
        const auto is = engine::walkIncomeStatement(*chart, *entries, engine::Mask{6, "0204"}, o);
        // Passing `out` lets a test check the totals as well as the text of the rows.
        if (out)
            *out = is;
        std::vector<std::string> text;
        for (const auto& r : is.rows) {
            using Kind = engine::IncomeStatementRow::Kind;
            if (r.kind == Kind::None) {
                text.push_back("-");
                continue;
            }
            text.push_back(std::string(r.kind == Kind::Group ? "G " : "A ") + r.code.toStdString() + " "
                           + r.name.toStdString() + " " + std::to_string(r.amount.cents())
                           + (r.kind == Kind::Group && !r.shown ? " (hidden)" : ""));
        }
        return text;
    }

    std::unique_ptr<xbase::Table> chart, entries;
};

} // namespace

TEST_F(EngineIncomeStatement, TheMonthsMovementAndTheAccumulatedBalances)
{
    engine::IncomeStatement is;
    // The rows come in code order, one per chart record, whatever order the records were appended
    // in.
    EXPECT_EQ(rows(false, &is), (std::vector<std::string>{
                                    "-",  // not a result account
                                    "G 3 DESPESAS 10000",
                                    "G 3.1 OPERACIONAIS 10000",
                                    "A 3.1.01 ALUGUEL 10000",
                                    "-",  // an opening balance alone counts only accumulated
                                    "G 4 RECEITAS -30000",
                                    "A 4.1.01 VENDAS -30000",
                                }));
    // Only the debit of 10000 counts here; the closing entry's 5000 is left out.
    EXPECT_EQ(is.expenses, Money::fromCents(10000));
    EXPECT_EQ(is.revenues, Money::fromCents(-30000));
    // The result is expenses plus revenues: 10000 + (-30000) = -20000.
    EXPECT_EQ(is.result, Money::fromCents(-20000));

    // Accumulated adds each opening balance to the month's figures: SEM MOVIMENTO now shows 2000,
    // and DESPESAS 10000 + 2000 = 12000.
    EXPECT_EQ(rows(true, &is), (std::vector<std::string>{
                                   "-",
                                   "G 3 DESPESAS 12000",
                                   "G 3.1 OPERACIONAIS 12000",
                                   "A 3.1.01 ALUGUEL 10000",
                                   "A 3.1.02 SEM MOVIMENTO 2000",
                                   "G 4 RECEITAS -35000",
                                   "A 4.1.01 VENDAS -35000",
                               }));
    // 12000 + (-35000) = -23000.
    EXPECT_EQ(is.result, Money::fromCents(-23000));
}
