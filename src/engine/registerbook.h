#pragma once
// The writes of the registers of the data root: the companies (SEMPRE09), the standard
// texts (HISTOR) and the accountants (CONTADOR) — the fields their dialogs give, the code
// a new record reserves, a record saved or deleted. The register screens keep their
// dialogs, locks and messages and call these on the tables they opened.
#include "base/date.h"
#include "engine/records.h"

#include <QString>
#include <cstdint>
#include <string_view>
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

// Field values of a standard text and of an accountant, written as given (the register
// trims what its dialog holds) into the current record; the caller holds its lock and
// commits.
using HistorValues = std::vector<std::pair<Histor, QString>>;
using ContadorValues = std::vector<std::pair<Contador, QString>>;
void storeHistor(xbase::Table& texts, const HistorValues& values);
// The accountant's fields and the validity of the CRC registration (none: blank).
void storeContador(xbase::Table& accountants, const ContadorValues& values, const base::Date& crcValidity);
// A new accountant, appended with its fields (the new record's lock comes with the append
// and is kept); Locked ("Registro em Uso Na Rede") when the append is refused.
RecordWrite addContador(xbase::Table& accountants, const ContadorValues& values, const base::Date& crcValidity,
                        Notices& notices);

// A register's code reservation: a record holding only the new code, appended (and so
// locked) and committed as soon as the code is accepted, so that other stations see it.
enum class CodeReservation {
    Reserved,
    Exists,  // the code is registered already, or another station reserved it first
    Locked,  // the append was refused: nothing written
};
// Reserves `code` in `codeField` of a register whose tag `codeTag` orders that field. Two
// stations may pass the check at the same moment: the record appended first keeps the
// code, a later one is deleted again (Exists). The table keeps its order and stands on the
// reserved record (`recno`).
CodeReservation reserveCode(xbase::Table& t, int codeTag, std::string_view codeField, const QString& code,
                            std::uint32_t& recno);

// The current record of a register, changed and locked by the caller, written.
void saveRecord(xbase::Table& t);
// The current record of a register, locked by the caller, deleted.
void deleteRecord(xbase::Table& t);

} // namespace pemk::engine
