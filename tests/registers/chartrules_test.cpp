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

// The header is included inside Qt's namespace, so what it declares sits beside QString for
// argument-dependent lookup when gtest prints a failed comparison.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;
using namespace pemk::registers;
using core::App;

namespace {

struct Account {
    const char* codcta;
    const char* codigo;
    int64_t si, de, cr, sf;  // March, in cents
};

// Builds the chart file straight through xbase and keeps it open exclusively in the member for the
// whole test.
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
        // The tags are built after the rows are written, so they index every seeded account.
        for (const auto& t : def.tags)
            chart->createTag(t.name, t.expr);
        chart->setOrder(3);
        chart->goTop();
        return *chart;
    }
    // Keys are compared at 15 characters, so the code is padded with blanks: "11" is sought with
    // thirteen blanks after it.
    bool seekCode(const char* code) { return chart->seek(QString(code).leftJustified(15).toStdString()); }

    std::unique_ptr<xbase::Table> chart;
};

TEST_F(Chart, ReducedCodesFollowTheHighestOnTagPlano2)
{
    xbase::Table& pla = makeChart({});
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    QString field = "      ";
    // A blank field on an empty chart gets the first code: base 00001 with check digit 9.
    ASSERT_TRUE(GERAPLACOD(field, pla));
    EXPECT_EQ(field, "000019");

    pla.append();
    pla.setStr("P_CODCTA", "1");
    pla.setStr("P_CODIGO", "000019");
    pla.commit();
    field = "";
    // The code after 000019 is base 00002 with its check digit: 000027.
    ASSERT_TRUE(GERAPLACOD(field, pla));
    EXPECT_EQ(field, "000027");

    // Text order decides, not record order; a deleted account does not count.
    for (const char* code : {"000108", "000051", "000205"}) {
        pla.append();
        pla.setStr("P_CODIGO", code);
        pla.commit();
    }
    // This deletes the current record, the last one appended (000205). The highest live code in
    // text order is then 000108, so the proposal is base 00011 with its check digit.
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
    // An existing code is refused with one message and left in the field.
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
    // Given 000019, G_ERAPLA2 returns the code after the highest, 000027 to 000035, without moving
    // the record.
    EXPECT_TRUE(G_ERAPLA2(field, pla));
    EXPECT_EQ(field, "000035");
    EXPECT_EQ(pla.recNo(), recno);
}

TEST_F(Chart, ExhaustedSequenceProposesNothing)
{
    // The highest base, 99999, has no five-digit successor.
    xbase::Table& pla = makeChart({{"1", "999990", 0, 0, 0, 0}});
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    QString field = "      ";
    // GERAPLACOD refuses with the field blank, and G_ERAPLA2 below keeps what it was given. Each
    // call shows one message.
    EXPECT_FALSE(GERAPLACOD(field, pla));
    EXPECT_EQ(field.trimmed(), "");
    field = "000019";
    EXPECT_TRUE(G_ERAPLA2(field, pla));
    EXPECT_EQ(field, "000019");
    EXPECT_EQ(sb.messages().size(), 2u);
}

TEST_F(Chart, MaskFromTheControlRecord)
{
    const core::TableDef& def = core::CONTROLE();
    const std::string path = core::tablePath(def);
    xbase::Table::create(path, def.fields);
    auto con = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    // No record: the empty values the control screen shows as well.
    EXPECT_EQ(core::readAccountMask(*con).ndi, 0);
    EXPECT_EQ(core::readAccountMask(*con).graus, "");
    con->append();
    con->setNumber("C_NDI", 12);
    con->setStr("C_GRAUS", "02040709");
    con->commit();
    const engine::Mask mask = core::readAccountMask(*con);
    EXPECT_EQ(mask.ndi, 12);
    EXPECT_EQ(mask.graus, "02040709");

    xbase::Table& pla = makeChart({});
    // Under this mask the eight digits are grouped as 1.1.01.0.010, then padded to 15 characters.
    EXPECT_EQ(MASCARA("11010010", mask, pla), QString("1.1.01.0.010").leftJustified(15));
}

} // namespace
