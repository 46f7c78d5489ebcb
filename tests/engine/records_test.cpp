// Typed records: the field lists agree with the schema, positions resolve once, month
// fields go through one accessor, text goes through Windows-1252.
#include "engine/records.h"
#include "engine/schema.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

// Every enumerated field is a field of the schema's table, of the same name.
template <class F>
void expectInSchema(const TableDef& def)
{
    // A name missing from the table gives a negative fieldIndex, and the failure names the table
    // and the field.
    for (std::size_t i = 0; i < FieldNames<F>::count; ++i)
        EXPECT_GE(def.fieldIndex(FieldNames<F>::names[i]), 0) << def.file << " " << FieldNames<F>::names[i];
}

// Creates the table from the definition's fields and opens it exclusively.
std::unique_ptr<xbase::Table> makeTable(const std::string& path, const TableDef& def)
{
    xbase::Table::create(path, def.fields);
    return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
}

} // namespace

TEST(EngineRecords, FieldListsAreTheSchemas)
{
    // CONTROLE and CONTROyy share the Control list, and PLANO and PLANOyy share the Chart list.
    expectInSchema<Company>(SEMPRE09());
    expectInSchema<Histor>(HISTOR());
    expectInSchema<Contador>(CONTADOR());
    expectInSchema<Control>(CONTROLE());
    expectInSchema<Control>(CONTROyy("24"));
    expectInSchema<Closing>(DADOSENC());
    expectInSchema<Chart>(PLANO());
    expectInSchema<Chart>(PLANOyy("24"));
    expectInSchema<Entry>(LOTE("03", "24"));
    expectInSchema<Journal>(DIAR("03", "24"));
    // The fixed fields plus the generated month fields make the whole table.
    EXPECT_EQ(PLANO().fields.size(), FieldNames<Chart>::count + 48);
    EXPECT_EQ(CONTROLE().fields.size(), FieldNames<Control>::count + 12);
    EXPECT_EQ(LOTE("03", "24").fields.size(), FieldNames<Entry>::count);
    EXPECT_EQ(SEMPRE09().fields.size(), FieldNames<Company>::count);
    EXPECT_STREQ(fieldName(Chart::P_CODCTA), "P_CODCTA");
    // The month is written with two digits.
    EXPECT_EQ(balanceFieldName(3, Balance::DE), "P03DE");
    EXPECT_EQ(pageFieldName(12), "DIAPAG12");
}

TEST(EngineRecords, BalancesTextAndMoneyThroughTheRecord)
{
    test::TempDir dir;
    auto t = makeTable(dir.str() + "/PLANO.DBF", PLANO());
    ChartRecord pla(*t);
    t->append();
    pla.setText(Chart::P_NOME, QStringLiteral("Caixa e Bancos Ação"));
    pla.setRaw(Chart::P_CODIGO, "000012");
    pla.setBalance(3, Balance::DE, base::Money::fromCents(12345));
    pla.setBalance(12, Balance::SF, base::Money::fromCents(-5));
    t->commit();
    t->goTop();
    EXPECT_EQ(pla.text(Chart::P_NOME), QStringLiteral("Caixa e Bancos Ação"));
    // On disk, ç is the byte E7 and ã is the byte E3.
    EXPECT_EQ(t->str("P_NOME"), "Caixa e Bancos A\xE7\xE3o");  // Windows-1252 on disk
    // Money is stored scaled, so 123.45 reads back as 12345.
    EXPECT_EQ(t->scaled("P03DE"), 12345);
    EXPECT_EQ(pla.balance(12, Balance::SF), base::Money::fromCents(-5));
    EXPECT_EQ(pla.raw(Chart::P_CODIGO), "000012");
    // A field never set reads as blanks, and isBlank reports it.
    EXPECT_EQ(pla.raw(Chart::P_GRAU), " ");
    EXPECT_TRUE(pla.isBlank(Chart::P_GRAU));
    // Only months 1..12 are accepted. 0 and 13 throw out_of_range.
    EXPECT_THROW(pla.balance(13, Balance::SI), std::out_of_range);
    EXPECT_THROW(pla.balance(0, Balance::SI), std::out_of_range);

    auto c = makeTable(dir.str() + "/CONTROLE.DBF", CONTROLE());
    ControlRecord con(*c);
    c->append();
    // Page counts go to the month's DIAPAG field, here DIAPAG02.
    con.setPages(2, 17);
    con.setInteger(Control::C_NDI, 12);
    c->commit();
    EXPECT_EQ(c->scaled("DIAPAG02"), 17);
    EXPECT_EQ(con.integer(Control::C_NDI), 12);
}

// Field positions are resolved when the record is bound. A table lacking one throws DamagedTable
// naming the field.
TEST(EngineRecords, ATableLackingAFieldIsDamaged)
{
    test::TempDir dir;
    TableDef def = LOTE("03", "24");
    def.fields.erase(def.fields.begin() + 1);  // no DATALA
    auto t = makeTable(dir.str() + "/LOTE0324.DBF", def);
    try {
        EntryRecord lote(*t);
        FAIL() << "bound to a table without DATALA";
    } catch (const DamagedTable& e) {
        EXPECT_NE(std::string(e.what()).find("DATALA"), std::string::npos);
    }
}
