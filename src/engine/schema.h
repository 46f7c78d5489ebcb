#pragma once
// Every table of the program, defined once: file name, fields in creation order,
// index tags in creation order (readers select tags by position) and initial record.
#include "xbase/field.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemk::engine {

struct TagDef {
    std::string name;
    std::string expr;
};

enum class TableFolder { DataRoot, Company };

struct TableDef {
    std::string file;       // base name of the ".DBF" file, as the program writes it
    std::string indexBase;  // base name of the ".CDX" file; empty when the table has no tags
    TableFolder folder = TableFolder::DataRoot;
    xbase::FieldList fields;
    std::vector<TagDef> tags;
    // Initial record of a table made from nothing: field name and value, other fields empty.
    std::vector<std::pair<std::string, std::string>> initialRecord;

    std::string dbfName() const { return file + ".DBF"; }
    std::string cdxName() const { return indexBase + ".cdx"; }
    int fieldIndex(const std::string& name) const;  // 0-based, -1 when absent
    // The tags as (name, expression) pairs, as a table's index is built from them.
    std::vector<std::pair<std::string, std::string>> tagList() const;
};

// A chart's fields (PLANO, PLANOyy): its account fields, then the 48 month balances.
xbase::FieldList chartFieldsFrom(xbase::FieldList accountFields);

// Tables of the data root, shared by all companies.
const TableDef& SEMPRE09();
const TableDef& HISTOR();
const TableDef& MUNICIP();
const TableDef& CONTADOR();
const TableDef& PLANOREF();
const TableDef& PLANOECF();

// Tables of a company folder.
const TableDef& CONTROLE();
const TableDef& DADOSENC();
const TableDef& PLANO();

// Period tables: mm "01".."12", yy two digits.
TableDef LOTE(const std::string& mm, const std::string& yy);
TableDef DIAR(const std::string& mm, const std::string& yy);
TableDef PLANOyy(const std::string& yy);
TableDef CONTROyy(const std::string& yy);

// The structure-extended table used while a table is created.
const TableDef& ARQ_STRU();

// The six shared tables in the order they are created, checked and re-indexed.
std::vector<const TableDef*> sharedTables();
// The company's own tables in creation order.
std::vector<const TableDef*> companyTables();
// The definition of a table by its file name ("PLANO.DBF", "lote0324.dbf", any case): the
// shared and company tables and the period tables; nullopt for any other name.
std::optional<TableDef> tableDefOfFile(const std::string& fileName);

} // namespace pemk::engine
