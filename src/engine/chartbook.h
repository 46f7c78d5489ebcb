#pragma once
// The writes of the registers to a company's chart of accounts and control record: an
// account added, altered or deleted (only an idle one), the group adjustment, the removal
// of an idle account that repeats a reduced code, the control record's fields and the
// journal's page counter, an opening balance by a conversion index. The screens and
// reports keep their dialogs and call these on the tables they opened; each write goes
// through the typed records, under the record lock (or the append's lock), and a refused
// lock says "Registro em Uso Na Rede" through the notices and writes nothing. A dialog that
// loaded a record and writes all its fields back hands over what it loaded: the record is
// written only when, under its lock, it still holds that; a change or a deletion made at
// another station meanwhile is told and nothing is written.
#include "engine/records.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pemk::engine {

class Notices;

enum class RecordWrite {
    Done,
    Locked,            // the record lock or the append was refused: nothing written
    ChangedElsewhere,  // another station changed the record since it was loaded: nothing written
    DeletedElsewhere,  // another station deleted it since it was loaded: nothing written
};

// An account's descriptive fields, as the account dialogs keep them.
struct AccountFields {
    QString codigo, codcta, nome, grau, grupo, indice, tipo, codref, codecf;
    bool operator==(const AccountFields&) const = default;
};
// The chart's current account's descriptive fields as stored (the group as its two
// characters).
AccountFields storedAccount(xbase::Table& chart);

// True when every one of the account's 48 balance fields is 0: it never carried a
// balance or a movement, and so it may be deleted.
bool isIdle(const ChartRecord& account);

// A new account, appended to the chart (the new record's lock comes with the append).
RecordWrite addAccount(xbase::Table& chart, const AccountFields& a, Notices& notices);
// The account at `recNo` takes the fields, when under its lock it still holds `loaded`
// (storedAccount when its dialog opened). Otherwise nothing is written and the chart stands
// on the account: deleted meanwhile, "A conta <reduced code> foi excluída em outra
// estação"; changed, "A conta <reduced code> foi alterada em outra estação" (the code as
// loaded). Only the fields the dialog writes count: a posting that moved the balances
// meanwhile is no change to it.
RecordWrite alterAccount(xbase::Table& chart, std::uint32_t recNo, const AccountFields& loaded, const AccountFields& a,
                         Notices& notices);

enum class AccountDelete { Deleted, Locked, NotIdle, ChangedElsewhere, DeletedElsewhere };
// Deletes the chart's current account when it is idle ("Conta não pode ser excluida por
// haver movimento nesta conta !!!" otherwise). With `listed` (the account's fields as the
// screen's list showed them), under its lock the account must still hold them, as
// alterAccount checks it: deleted meanwhile, "A conta <reduced code> foi excluída em outra
// estação"; changed, "A conta <reduced code> foi alterada em outra estação"; nothing is
// deleted then.
AccountDelete deleteAccount(xbase::Table& chart, Notices& notices, const std::optional<AccountFields>& listed = {});

// The classified code (and with it the level) or a referential code of the current account,
// as the chart grid edits them.
RecordWrite setClassifiedCode(xbase::Table& chart, const QString& code, const QString& level);
enum class Referential { Ecd, Ecf };
RecordWrite setReferentialCode(xbase::Table& chart, Referential which, const QString& code);

// Every account whose classified code begins with `prefix` (every account for a blank one)
// takes the group; the chart is walked in code order (tag plano3) and `onAccount` is told
// each code before it is written. An account whose lock is refused keeps its group.
void setGroup(xbase::Table& chart, const QString& prefix, const QString& group, Notices& notices,
              const std::function<void(const QString& code)>& onAccount = {});

// Deletes the account at `recNo` of the chart (an idle account repeating a reduced code).
RecordWrite removeAccountAt(xbase::Table& chart, std::uint32_t recNo, Notices& notices);

// A chart import: every account deleted (in the order of the chart's first tag; `onAccount`
// is told each classified code first), then one account appended for each line, from its
// pieces as the file holds them (classified code, reduced code, level, name, ECD code, ECF
// code, type: missing pieces blank), every balance 0. The caller holds the chart's file lock
// and its recovery record. appendImportedAccount is false when the append is refused.
void deleteAllAccounts(xbase::Table& chart, const std::function<void(const QString& code)>& onAccount = {});
bool appendImportedAccount(xbase::Table& chart, const std::vector<std::string>& pieces);

// The fields of a control record (CONTROLE, CONTROyy).
struct ControlValues {
    std::int64_t ndi = 0;
    QString graus;
    std::array<std::int64_t, 12> pages{};  // first journal page of each month
    std::int64_t closingPage = 0;          // DIAPAGFN: the closing term's page
    std::int64_t resultPage = 0;           // DIAPAGDR: the income statement's page
    bool operator==(const ControlValues&) const = default;
};
// The first record's values; none when the table has no record.
std::optional<ControlValues> readControl(xbase::Table& control);
// Writes the values into the first record (appended when there is none). The result page
// is written only when `withResultPage`; a closed year's archive keeps its own. Under the
// record's lock (for a table without a record, the append lock) the record must still hold
// `loaded` (readControl when the screen opened; none: there was no record), the result page
// counting only when it is written: otherwise "O registro de controle foi alterado em outra
// estação" and nothing is written (ChangedElsewhere), as when another station printed a
// journal and moved its page counter meanwhile.
RecordWrite writeControl(xbase::Table& control, const std::optional<ControlValues>& loaded, const ControlValues& v,
                         bool withResultPage, Notices& notices);

// The journal's first page of a month (0 without a control record).
std::int64_t journalPage(xbase::Table& control, int month);
// After a month's journal is printed: the next month's first page (the closing term's
// page after December). A control table without a record keeps nothing.
RecordWrite setNextJournalPage(xbase::Table& control, int month, std::int64_t page, Notices& notices);

// The chart's current account: the opening balance of month + 1 becomes the closing balance
// of `month` divided by `index` (both at two decimals; 0 for a zero index). month 1..11.
RecordWrite convertOpeningBalance(xbase::Table& chart, int month, double index, Notices& notices);

} // namespace pemk::engine
