// A new field of the chart is one line of its field list: the structure repair adds it to
// the tables, and the account copies of the year undo and of the chart copy carry it when
// it is marked so.
#include "core/creators.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/fieldlists.h"
#include "engine/records.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace pemk;

namespace {

#define SCRATCH_FIELD_DEF(name, type, len, dec, ...) xbase::FieldDef{#name, (#type)[0], len, dec, 0},
// The chart's list with two lines added: one field carried along, one kept by its chart.
#define SCRATCH_CHART_FIELDS(X) PEMK_CHART_FIELDS(X) X(P_NOVO, C, 10, 0, Carried) X(P_LOCAL, C, 5, 0, Kept)

class ScratchChart : public test::CompanyRoot {};

TEST_F(ScratchChart, AFieldAddedToTheListIsRepairedInAndCarried)
{
    const QString company = dir.path() + "/EMP01";
    {
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFF();
    }
    {
        core::TablePtr t = core::USE(core::PLANO(), false);
        ASSERT_TRUE(t && core::appendRecord(*t));
        engine::ChartRecord r(*t);
        r.setText(engine::Chart::P_CODIGO, "000019");
        r.setText(engine::Chart::P_NOME, "CAIXA");
        r.setBalance(3, engine::Balance::DE, base::Money::fromCents(1234));
        t->commit();
        t->unlock();
    }
    core::CLOSEALL();

    // The scratch schema: the chart's structure from the longer list.
    core::TableDef scratch = core::PLANO();
    scratch.fields = engine::chartFieldsFrom({SCRATCH_CHART_FIELDS(SCRATCH_FIELD_DEF)});
    ASSERT_EQ(scratch.fields.size(), core::PLANO().fields.size() + 2);
    {
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::checkStructure(scratch, company);
    }

    // The repaired chart has the new fields and keeps its account, balances included.
    auto repaired = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
    ASSERT_TRUE(repaired);
    EXPECT_GT(repaired->fieldPos("P_NOVO"), 0);
    EXPECT_GT(repaired->fieldPos("P_LOCAL"), 0);
    ASSERT_EQ(repaired->recCount(), 1u);
    repaired->goTop();
    {
        engine::ChartRecord r(*repaired);
        EXPECT_EQ(r.text(engine::Chart::P_NOME), "CAIXA");
        EXPECT_EQ(r.balance(3, engine::Balance::DE), base::Money::fromCents(1234));
    }
    repaired->setStr("P_NOVO", "NOVO");
    repaired->setStr("P_LOCAL", "LOCAL");
    repaired->commit();

    // The carried list is the chart's own with only the field marked Carried added.
    constexpr const char* carriedNames[] = {SCRATCH_CHART_FIELDS(PEMK_FIELD_CARRIED)};
    std::vector<std::string> expected(std::begin(engine::kCarriedChartFields), std::end(engine::kCarriedChartFields));
    expected.push_back("P_NOVO");
    EXPECT_EQ(std::vector<std::string>(std::begin(carriedNames), std::end(carriedNames)), expected);

    // An account taken along to another chart of that structure carries it.
    const std::string other = (company + "/PLANO24.DBF").toStdString();
    xbase::Table::create(other, scratch.fields);
    auto to = xbase::Table::open(other, xbase::OpenMode::Exclusive).table;
    ASSERT_TRUE(to && to->append());
    engine::CarriedFields(carriedNames, *repaired, *to).copy();
    to->commit();
    EXPECT_EQ(to->str("P_NOVO"), "NOVO");
    EXPECT_EQ(to->str("P_NOME"), "CAIXA");
    EXPECT_EQ(to->str("P_CODIGO"), "000019");
    EXPECT_EQ(to->str("P_LOCAL"), "");
}

} // namespace
