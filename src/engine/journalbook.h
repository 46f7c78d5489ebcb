#pragma once
// The figure walk of the journal book of a month: the journal in date order (tag diario1),
// day by day, each line with its standard text and its complement cut as the book prints
// it (the closing entries' marker removed). The walk reads the tables only, the journal in
// one pass; the report pages the lines and carries the totals.
#include "base/money.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

struct JournalBookLine {
    QString contas, codcta, contra, lancam, histor;  // as stored, trailing blanks removed
    QString histText;      // the standard text cut to 20; empty when the code is not found
    QString comp1, comp2;  // the complement's first 20 and next 80 characters, trimmed right
    base::Money debit, credit;
};

struct JournalBookDay {
    std::string date;  // "yyyymmdd"
    std::vector<JournalBookLine> lines;
};

// `journal` needs its tag diario1, `histor` histori1. Hands each line on as it is read,
// with its date ("yyyymmdd"); nothing of the month is kept.
void walkJournalBook(xbase::Table& journal, xbase::Table& histor,
                     const std::function<void(const std::string& date, const JournalBookLine&)>& line);
// The same gathered day by day.
std::vector<JournalBookDay> walkJournalBook(xbase::Table& journal, xbase::Table& histor);

} // namespace pemk::engine
