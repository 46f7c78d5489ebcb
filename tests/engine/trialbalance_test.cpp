// The trial balance's figure walk on a small chart: the lines and blank lines it gives,
// the accounts it skips, the grand total, the analysis figures, the alphabetical range.
#include "engine/trialbalance.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using base::Money;
using engine::Balance;
using engine::Chart;
using engine::ChartPeriod;
using engine::PeriodFigures;

namespace {

PeriodFigures cents(int64_t si, int64_t de, int64_t cr, int64_t sf)
{
    return {Money::fromCents(si), Money::fromCents(de), Money::fromCents(cr), Money::fromCents(sf)};
}

class EngineTrialBalance : public test::EngineRoot {
protected:
    void SetUp() override
    {
        make(engine::PLANO());
        chart = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        // Stored out of order: the walk follows the codes (or the names).
        add("2101", "2", "000035", "FORNECEDORES", cents(-10000, 0, 0, -10000));
        add("1", "0", "", "ATIVO", {});
        add("11", "1", "", "CIRCULANTE", {});
        add("1101", "2", "000019", "CAIXA", cents(10000, 5000, 2000, 13000));
        add("1102", "2", "000027", "BANCO", {});
        add("2", "0", "", "PASSIVO", {});
        add("21", "1", "", "OBRIGACOES", {});
        add("3", "0", "", "DESPESAS", {});
    }
    void add(const char* codcta, const char* grau, const char* codigo, const char* nome, const PeriodFigures& march)
    {
        engine::ChartRecord pla(*chart);
        chart->append();
        pla.setRaw(Chart::P_CODCTA, codcta);
        pla.setRaw(Chart::P_GRAU, grau);
        pla.setRaw(Chart::P_CODIGO, codigo);
        pla.setRaw(Chart::P_NOME, nome);
        pla.setBalance(3, Balance::SI, march.si);
        pla.setBalance(3, Balance::DE, march.de);
        pla.setBalance(3, Balance::CR, march.cr);
        pla.setBalance(3, Balance::SF, march.sf);
        chart->commit();
    }
    // The lines as text: "-" for a blank line, else "code|name|si de cr sf" in cents.
    static std::vector<std::string> lines(const engine::TrialBalance& tb)
    {
        std::vector<std::string> out;
        for (const auto& account : tb.accounts) {
            std::string one;
            for (const auto& l : account) {
                if (!one.empty())
                    one += " / ";
                one += l.blank ? std::string("-")
                               : (l.code + "|" + l.name + "|").toStdString() + std::to_string(l.figures.si.cents())
                                     + " " + std::to_string(l.figures.de.cents()) + " "
                                     + std::to_string(l.figures.cr.cents()) + " "
                                     + std::to_string(l.figures.sf.cents());
            }
            out.push_back(one);
        }
        return out;
    }

    const engine::Mask mask{6, "0204"};
    std::unique_ptr<xbase::Table> chart;
};

} // namespace

TEST_F(EngineTrialBalance, MonthInCodeOrder)
{
    engine::TrialBalanceOptions o;
    o.period = ChartPeriod::ofMonth(QStringLiteral("03"));
    o.groupFigures = true;
    o.expenseGroup = QStringLiteral("3");
    QStringList told;
    const auto tb = engine::walkTrialBalance(*chart, mask, o, [&](const QString& c) { told << c; });
    EXPECT_EQ(lines(tb), (std::vector<std::string>{
                             "- / 1|ATIVO|10000 5000 2000 13000 / -",
                             "- / 1.1|CIRCULANTE|10000 5000 2000 13000 / -",
                             "1.1.01|00001-9 CAIXA|10000 5000 2000 13000",
                             "- / 2|PASSIVO|-10000 0 0 -10000 / -",
                             "- / 2.1|OBRIGACOES|-10000 0 0 -10000 / -",
                             "2.1.01|00003-5 FORNECEDORES|-10000 0 0 -10000",
                             // A synthetic account whose roll-up is zero: the blank line before it
                             // only, and the next synthetic account gets none.
                             "-",
                         }));
    // Every account is named to the wait dialog, the skipped one too.
    EXPECT_EQ(told.size(), 8);
    EXPECT_EQ(tb.grand, cents(0, 5000, 2000, 3000));
    EXPECT_EQ(tb.assets, Money::fromCents(13000));
    EXPECT_EQ(tb.liabilities, Money::fromCents(-10000));
    EXPECT_EQ(tb.expenses, Money());
}

TEST_F(EngineTrialBalance, LevelsAndTheAlphabeticalRange)
{
    engine::TrialBalanceOptions o;
    o.period = ChartPeriod::ofMonth(QStringLiteral("03"));
    o.level = 2;  // P_GRAU 0 and 1 shown
    auto tb = engine::walkTrialBalance(*chart, mask, o);
    EXPECT_EQ(lines(tb)[2], "");  // CAIXA read and totalled, not shown
    EXPECT_EQ(tb.grand, cents(0, 5000, 2000, 3000));
    EXPECT_EQ(tb.assets, Money());  // no analysis figures unless asked

    o.level = 5;
    o.alphabetical = true;
    o.from = QStringLiteral("2");
    o.to = QStringLiteral("21");
    QStringList told;
    tb = engine::walkTrialBalance(*chart, mask, o, [&](const QString& c) { told << c; });
    EXPECT_EQ(told, (QStringList{"21", "2"}));  // OBRIGACOES before PASSIVO; 2101 is past "21"
    EXPECT_EQ(lines(tb), (std::vector<std::string>{"- / 2.1|OBRIGACOES|-10000 0 0 -10000 / -",
                                                   "- / 2|PASSIVO|-10000 0 0 -10000 / -"}));
    EXPECT_EQ(tb.grand, cents(0, 0, 0, 0));
}
