/*
 * Defines every table the engine creates, opens and indexes. Each fixed table is a function-local
 * static built on its first call, while the period tables (LOTE, DIAR, PLANOyy, CONTROyy) are
 * built anew from their month and year strings on every call. Field lists come from the macro
 * lists of fieldlists.h, expanded through PEMK_FIELD_DEF, with the repeated month fields generated
 * by loops. tableDefOfFile maps a file name back to a definition: it checks the shared and company
 * tables first, then the period-name patterns. Session turns a definition into paths.
 */
#include "engine/schema.h"

#include "engine/fieldlists.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace pemk::engine {

namespace {

// Character and numeric field builders with zero decimals by default; here only ARQ_STRU uses
// them.
xbase::FieldDef C(const char* name, int len) { return {name, 'C', len, 0, 0}; }
xbase::FieldDef N(const char* name, int len, int dec = 0) { return {name, 'N', len, dec, 0}; }

// Turns one entry of a field-list macro into a FieldDef. The name is stringized, and the type is
// the first character of the stringized type token, so a type written N gives 'N'. The trailing
// comma lets the entries expand inside braces, and any extra arguments are dropped.
#define PEMK_FIELD_DEF(name, type, len, dec, ...) xbase::FieldDef{#name, (#type)[0], len, dec, 0},

// Sizes are compared first because std::equal with three iterators takes its length from a alone.
// toupper receives unsigned char so that bytes above 0x7F are never passed as negative values.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Fields are kept in creation order: the head fields, then DIAPAG01 through DIAPAG12 (numeric,
// width 6), then the tail fields.
xbase::FieldList controlFields()
{
    xbase::FieldList f{PEMK_CONTROL_HEAD_FIELDS(PEMK_FIELD_DEF)};
    for (int m = 1; m <= 12; ++m) {
        // Eleven bytes hold a ten-character xBase field name plus its terminator; the names
        // written here have eight characters.
        char name[11];
        std::snprintf(name, sizeof name, "DIAPAG%02d", m);
        f.push_back({name, 'N', 6, 0, 0});
    }
    for (const auto& d : xbase::FieldList{PEMK_CONTROL_TAIL_FIELDS(PEMK_FIELD_DEF)})
        f.push_back(d);
    return f;
}

// PLANO and every PLANOyy share this list: the chart's account fields, then the 48 balance fields.
xbase::FieldList chartFields() { return chartFieldsFrom({PEMK_CHART_FIELDS(PEMK_FIELD_DEF)}); }

// Tag order counts because readers select tags by position. sinco walks "plano3" (P_CODCTA) for
// classified order and seeks through "plano2" (P_CODIGO).
std::vector<TagDef> chartTags()
{
    return {{"plano1", "p_nome"}, {"plano2", "p_codigo"}, {"plano3", "p_codcta"}};
}

// An empty initial record: a table made from nothing starts with no record.
std::vector<std::pair<std::string, std::string>> noRecord() { return {}; }

} // namespace

// For each month 1 to 12, the kinds SI, DE, CR and SF are appended in that order. Month m, kind k
// therefore sits at offset (m-1)*4+k after the account fields; for example, P03CR is balance 10
// (0-based) of the 48.
xbase::FieldList chartFieldsFrom(xbase::FieldList accountFields)
{
    xbase::FieldList f = std::move(accountFields);
    static const char* kinds[] = {"SI", "DE", "CR", "SF"};
    for (int m = 1; m <= 12; ++m)
        for (const char* k : kinds) {
            char name[11];
            std::snprintf(name, sizeof name, "P%02d%s", m, k);
            // Every balance field is numeric, width 19 with 2 decimals.
            f.push_back({name, 'N', 19, 2, 0});
        }
    return f;
}

// Linear scan with a case-insensitive comparison; the first matching field wins.
int TableDef::fieldIndex(const std::string& name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// Copies the tags in their stored order, so index creation follows the tag order given in the
// definition.
std::vector<std::pair<std::string, std::string>> TableDef::tagList() const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const TagDef& t : tags)
        out.emplace_back(t.name, t.expr);
    return out;
}

// Built once on the first call and returned by reference afterwards. Only SEMPRE09 and CONTROLE
// carry an initial record.
const TableDef& SEMPRE09()
{
    static const TableDef def{
        "SEMPRE09", "sempre09", TableFolder::DataRoot,
        {PEMK_SEMPRE09_FIELDS(PEMK_FIELD_DEF)},
        {{"sempre1", "numremp"}, {"sempre2", "rasoemp"}},
        {{"NUMREMP", "01"}, {"RASOEMP", "EMPRESA DEMONSTRACAO"}}};
    return def;
}

const TableDef& HISTOR()
{
    static const TableDef def{"HISTOR", "histor", TableFolder::DataRoot,
                              {PEMK_HISTOR_FIELDS(PEMK_FIELD_DEF)},
                              {{"histori1", "h_codigo"}, {"histori2", "h_descri"}},
                              noRecord()};
    return def;
}

const TableDef& MUNICIP()
{
    static const TableDef def{
        "MUNICIP", "municip", TableFolder::DataRoot,
        {PEMK_MUNICIP_FIELDS(PEMK_FIELD_DEF)},
        {{"municip1", "codibge"}, {"municip2", "municip"}, {"municip3", "municip+esta_do"}},
        noRecord()};
    return def;
}

const TableDef& CONTADOR()
{
    static const TableDef def{
        "CONTADOR", "contador", TableFolder::DataRoot,
        {PEMK_CONTADOR_FIELDS(PEMK_FIELD_DEF)},
        {{"contador1", "contcpf"}, {"contador2", "contnom"}},
        noRecord()};
    return def;
}

const TableDef& PLANOREF()
{
    static const TableDef def{
        "PLANOREF", "planoref", TableFolder::DataRoot,
        {PEMK_PLANOREF_FIELDS(PEMK_FIELD_DEF)},
        {{"planoref1", "p_codcta"}, {"planoref2", "p_nome"}},
        noRecord()};
    return def;
}

const TableDef& PLANOECF()
{
    // The index base keeps its mixed case; Session resolves the resulting "planoECF.cdx" without
    // regard to case.
    static const TableDef def{"PLANOECF", "planoECF", TableFolder::DataRoot,
                              {PEMK_PLANOECF_FIELDS(PEMK_FIELD_DEF)},
                              {{"planoECF1", "p_codcta"}, {"planoECF2", "p_nome"}},
                              noRecord()};
    return def;
}

const TableDef& CONTROLE()
{
    // CONTROLE has no tags, so its index base is empty. Its initial record fills C_NDI and
    // C_GRAUS, the two fields a company's account mask is read from.
    static const TableDef def{"CONTROLE", "", TableFolder::Company, controlFields(), {},
                              {{"C_NDI", "12"}, {"C_GRAUS", "02040709"}}};
    return def;
}

const TableDef& DADOSENC()
{
    static const TableDef def{"DADOSENC", "", TableFolder::Company,
                              {PEMK_DADOSENC_FIELDS(PEMK_FIELD_DEF)},
                              {},
                              noRecord()};
    return def;
}

const TableDef& PLANO()
{
    static const TableDef def{"PLANO", "plano", TableFolder::Company, chartFields(), chartTags(),
                              noRecord()};
    return def;
}

// Built by value on each call. For example, LOTE("03", "24") gives the file "LOTE0324" with the
// index base "lote0324".
TableDef LOTE(const std::string& mm, const std::string& yy)
{
    return {"LOTE" + mm + yy, "lote" + mm + yy, TableFolder::Company,
            {PEMK_LOTE_FIELDS(PEMK_FIELD_DEF)},
            {{"lote1", "lancam"}, {"lote2", "datala"}, {"lote3", "CONTAD"}, {"lote4", "CONTAC"}},
            noRecord()};
}

TableDef DIAR(const std::string& mm, const std::string& yy)
{
    // The index base starts with "Diar". Tag diario1 orders the entries by date and then by entry
    // number, which is the order sinco exports them in.
    return {"DIAR" + mm + yy, "Diar" + mm + yy, TableFolder::Company,
            {PEMK_DIAR_FIELDS(PEMK_FIELD_DEF)},
            {{"diario1", "dtoc(datadi)+lancam"},
             {"diario2", "codcta+dtoc(datadi)"},
             {"diario3", "dtoc(datadi)+codcta"}},
            noRecord()};
}

TableDef PLANOyy(const std::string& yy)
{
    // A year's copy of the chart, with the same fields and tags as PLANO.
    return {"PLANO" + yy, "plano" + yy, TableFolder::Company, chartFields(), chartTags(), noRecord()};
}

TableDef CONTROyy(const std::string& yy)
{
    // Same fields as CONTROLE, but without its initial record.
    return {"CONTRO" + yy, "", TableFolder::Company, controlFields(), {}, noRecord()};
}

const TableDef& ARQ_STRU()
{
    static const TableDef def{"ARQ_STRU", "", TableFolder::DataRoot,
                              {C("FIELD_NAME", 10), C("FIELD_TYPE", 1), N("FIELD_LEN", 3), N("FIELD_DEC", 3)},
                              {},
                              noRecord()};
    return def;
}

// The order of this list is the order in which the shared tables are created, checked and
// re-indexed.
std::vector<const TableDef*> sharedTables()
{
    return {&SEMPRE09(), &HISTOR(), &MUNICIP(), &CONTADOR(), &PLANOREF(), &PLANOECF()};
}

std::vector<const TableDef*> companyTables()
{
    return {&CONTROLE(), &DADOSENC(), &PLANO()};
}

// ".DBF" is stripped in any case, and only when the name is longer than four characters. The rest
// is uppercased, because the fixed tables' file names are compared in upper case. For example,
// "lote0324.dbf" becomes "LOTE0324", matches no fixed table, then passes digitsAfter("LOTE", 4)
// and yields LOTE("03", "24").
std::optional<TableDef> tableDefOfFile(const std::string& fileName)
{
    std::string base = fileName;
    if (base.size() > 4) {
        std::string ext = base.substr(base.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (ext == ".DBF")
            base.resize(base.size() - 4);
    }
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // The fixed tables are tried first, so "PLANO" resolves to PLANO() before any pattern is
    // tested.
    for (const auto& list : {sharedTables(), companyTables()})
        for (const TableDef* d : list)
            if (d->file == base)
                return *d;
    // The name must have exactly the prefix length plus count characters, and every character
    // after the prefix must be a digit. "PLANO240" therefore matches nothing.
    const auto digitsAfter = [&](const std::string& prefix, size_t count) {
        return base.size() == prefix.size() + count && base.compare(0, prefix.size(), prefix) == 0
               && std::all_of(base.begin() + long(prefix.size()), base.end(),
                              [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    if (digitsAfter("LOTE", 4))
        return LOTE(base.substr(4, 2), base.substr(6, 2));
    if (digitsAfter("DIAR", 4))
        return DIAR(base.substr(4, 2), base.substr(6, 2));
    if (digitsAfter("PLANO", 2))
        return PLANOyy(base.substr(5, 2));
    if (digitsAfter("CONTRO", 2))
        return CONTROyy(base.substr(6, 2));
    return std::nullopt;
}

} // namespace pemk::engine
