#pragma once
// The writes of the companies register to the data root's companies table (SEMPRE09): the
// fields its dialogs give, and the deletion of a company's record.
#include "engine/records.h"

#include <QString>
#include <utility>
#include <vector>

namespace pemk::engine {

class Notices;
enum class RecordWrite;

// Field values of a company, as text.
using CompanyValues = std::vector<std::pair<Company, QString>>;

// Writes each value, without its surrounding blanks, into the current record of the
// companies table (the caller holds its lock and commits). A field the table lacks (the
// password hash of a table of an older version) is left out.
void storeCompany(xbase::Table& companies, const CompanyValues& values);

// Deletes the current company record under its lock ("Registro em Uso Na Rede" when refused).
RecordWrite deleteCompany(xbase::Table& companies, Notices& notices);

} // namespace pemk::engine
