// The account-code rules over a real chart table and control record.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "registers/chartrules.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace pemk;
using namespace pemk::registers;
using base::Money;
using core::App;

namespace {

struct Account {
    const char* codcta;
    const char* codigo;
    int64_t si, de, cr, sf;  // March, in cents
};

class Chart : public test::CompanyRoot {
protected:

    // The working chart with the given accounts (in this record order) and its
    // three tags; left on tag plano3.
    xbase::Table& makeChart(const std::vector<Account>& accounts)
    {
        const core::TableDef& def = core::PLANO();
        const std::string path = core::tablePath(def);
        xbase::Table::create(path, def.fields);
        chart = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        for (const Account& a : accounts) {
            chart->append();
            chart->setStr("P_CODCTA", a.codcta);
            chart->setStr("P_CODIGO", a.codigo);
            chart->setStr("P_NOME", std::string("CONTA ") + a.codcta);
            chart->setScaled("P03SI", a.si);
            chart->setScaled("P03DE", a.de);
            chart->setScaled("P03CR", a.cr);
            chart->setScaled("P03SF", a.sf);
            chart->setScaled("P04DE", 1);  // another month: never read for March
            chart->commit();
        }
        for (const auto& t : def.tags)
            chart->createTag(t.name, t.expr);
        chart->setOrder(3);
        chart->goTop();
        return *chart;
    }
    bool seekCode(const char* code) { return chart->seek(QString(code).leftJustified(15).toStdString()); }

    std::unique_ptr<xbase::Table> chart;
};

TEST_F(Chart, ReducedCodesFollowTheHighestOnTagPlano2)
{
    xbase::Table& pla = makeChart({});
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    QString field = "      ";
    ASSERT_TRUE(GERAPLACOD(field, pla));
    EXPECT_EQ(field, "000019");

    pla.append();
    pla.setStr("P_CODCTA", "1");
    pla.setStr("P_CODIGO", "000019");
    pla.commit();
    field = "";
    ASSERT_TRUE(GERAPLACOD(field, pla));
    EXPECT_EQ(field, "000027");

    // Text order decides, not record order; a deleted account does not count.
    for (const char* code : {"000108", "000051", "000205"}) {
        pla.append();
        pla.setStr("P_CODIGO", code);
        pla.commit();
    }
    pla.deleteRecord();
    pla.commit();
    field = "";
    ASSERT_TRUE(GERAPLACOD(field, pla));
    EXPECT_EQ(field, GERAMOD11("00011"));
    EXPECT_TRUE(sb.messages().empty());
}

TEST_F(Chart, TypedReducedCodeIsOnlyLookedUp)
{
    xbase::Table& pla = makeChart({{"1", "000019", 0, 0, 0, 0}, {"11", "000027", 0, 0, 0, 0}});
    ASSERT_TRUE(seekCode("11"));
    const uint32_t recno = pla.recNo();
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);

    QString field = "000027";
    EXPECT_FALSE(GERAPLACOD(field, pla));
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].toLine(), R"(info "Informação" "Atenção codigo já existe !!!")");
    EXPECT_EQ(field, "000027");

    // A prefix of an existing code is another code; a wrong check digit is not checked.
    for (const char* typed : {"00001", "000011"}) {
        field = typed;
        EXPECT_TRUE(GERAPLACOD(field, pla)) << typed;
        EXPECT_EQ(field, typed);
    }
    EXPECT_EQ(sb.messages().size(), 1u);
    // The chart keeps its order and record.
    EXPECT_EQ(pla.order(), 3);
    EXPECT_EQ(pla.recNo(), recno);

    field = "000019";
    EXPECT_TRUE(G_ERAPLA2(field, pla));
    EXPECT_EQ(field, "000035");
    EXPECT_EQ(pla.recNo(), recno);
}

TEST_F(Chart, ExhaustedSequenceProposesNothing)
{
    xbase::Table& pla = makeChart({{"1", "999990", 0, 0, 0, 0}});
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    QString field = "      ";
    EXPECT_FALSE(GERAPLACOD(field, pla));
    EXPECT_EQ(field.trimmed(), "");
    field = "000019";
    EXPECT_TRUE(G_ERAPLA2(field, pla));
    EXPECT_EQ(field, "000019");
    EXPECT_EQ(sb.messages().size(), 2u);
}

TEST_F(Chart, ParentRollUpIsTheSumOfItsChildren)
{
    // Record order differs from code order; the walk goes by tag plano3.
    const std::vector<Account> accounts = {
        {"11010020", "000051", 200, 30, 10, 220},
        {"1", "000019", 0, 0, 0, 0},
        {"2", "000108", 0, 0, 0, 0},
        {"11", "000027", 0, 0, 0, 0},
        {"1101", "000035", 0, 0, 0, 0},
        {"11010010", "000043", 1000, 500, 250, 1250},
        {"12", "000060", 0, 0, 0, 0},
        {"12010010", "000078", -300, 0, 45, -345},
        {"21010010", "000094", 7, 8, 9, 6},
        {"1101001", "000086", 0, 0, 0, 0},  // synthetic between 1101 and its children
    };
    xbase::Table& pla = makeChart(accounts);

    auto totals = [](int64_t si, int64_t de, int64_t cr, int64_t sf) {
        return RollUpTotals{Money::fromCents(si), Money::fromCents(de), Money::fromCents(cr), Money::fromCents(sf)};
    };
    struct Case {
        const char* code;
        RollUpTotals withBalances;
        RollUpTotals movement;
    };
    const Case cases[] = {
        {"1", totals(900, 530, 305, 1125), totals(0, 530, 305, 225)},
        {"11", totals(1200, 530, 260, 1470), totals(0, 530, 260, 270)},
        {"1101", totals(1200, 530, 260, 1470), totals(0, 530, 260, 270)},
        {"11010010", totals(1000, 500, 250, 1250), totals(0, 500, 250, 250)},
        {"12", totals(-300, 0, 45, -345), totals(0, 0, 45, -45)},
        {"2", totals(7, 8, 9, 6), totals(0, 8, 9, -1)},
        {"21010010", totals(7, 8, 9, 6), totals(0, 8, 9, -1)},  // the last account: stops at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(seekCode(c.code));
        const uint32_t recno = pla.recNo();
        EXPECT_EQ(rollUpAccount(pla, "03"), c.withBalances);
        EXPECT_EQ(pla.recNo(), recno);
        EXPECT_EQ(rollUpAccount(pla, "3", false), c.movement);
    }

    // SOMA_CONTA itself adds to what the accumulators hold and stops past the run.
    ASSERT_TRUE(seekCode("12"));
    RollUpTotals ss = totals(1, 1, 1, 1);
    SOMA_CONTA(2, "12", pla, "03", ss);
    EXPECT_EQ(ss, totals(-299, 1, 46, -344));
    EXPECT_EQ(pla.str("P_CODCTA"), "2");
}

TEST_F(Chart, MaskFromTheControlRecord)
{
    const core::TableDef& def = core::CONTROLE();
    const std::string path = core::tablePath(def);
    xbase::Table::create(path, def.fields);
    auto con = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    // No record: the empty values the control screen shows as well.
    EXPECT_EQ(readAccountMask(*con).V_NDI, 0);
    EXPECT_EQ(readAccountMask(*con).V_GRAUS, "");
    con->append();
    con->setNumber("C_NDI", 12);
    con->setStr("C_GRAUS", "02040709");
    con->commit();
    const AccountMask mask = readAccountMask(*con);
    EXPECT_EQ(mask.V_NDI, 12);
    EXPECT_EQ(mask.V_GRAUS, "02040709");
    setAccountMask(mask);
    EXPECT_EQ(App::get().V_NDI, 12);
    EXPECT_EQ(currentAccountMask().V_GRAUS, "02040709");

    xbase::Table& pla = makeChart({});
    EXPECT_EQ(MASCARA("11010010", mask, pla), QString("1.1.01.0.010").leftJustified(15));
}

} // namespace
