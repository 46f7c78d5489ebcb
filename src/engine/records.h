#pragma once
// Typed records over the tables the books use. A record is bound to one open table and
// resolves the positions of its fields once, when it is made (a table lacking one of them
// is a DamagedTable); every access after that goes by position. Field names come from the
// one list the schema is built from (engine/fieldlists.h): a misspelt field is a compile
// error.
//
//   ChartRecord pla(*table);
//   pla.text(Chart::P_NOME);                        // Windows-1252 on disk, QString here
//   pla.setBalance(3, Balance::DE, pla.balance(3, Balance::DE) + amount);
//
// Text crosses to and from Windows-1252 through text()/setText() only; raw()/setRaw() copy the
// stored bytes between tables unchanged (codes, keys). Amounts (N 19.2) are base::Money.
// A record reads and writes the table's current record: move the table itself.
#include "base/date.h"
#include "base/money.h"
#include "engine/errors.h"
#include "engine/fieldlists.h"
#include "xbase/table.h"

#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemk::engine {

#define PEMK_FIELD_ENUM(name, type, len, dec, ...) name,
#define PEMK_FIELD_NAME(name, type, len, dec, ...) #name,

// The fields of each table, in the schema's order.
enum class Company { PEMK_SEMPRE09_FIELDS(PEMK_FIELD_ENUM) };
enum class Histor { PEMK_HISTOR_FIELDS(PEMK_FIELD_ENUM) };
enum class Contador { PEMK_CONTADOR_FIELDS(PEMK_FIELD_ENUM) };
enum class Control { PEMK_CONTROL_HEAD_FIELDS(PEMK_FIELD_ENUM) PEMK_CONTROL_TAIL_FIELDS(PEMK_FIELD_ENUM) };
enum class Closing { PEMK_DADOSENC_FIELDS(PEMK_FIELD_ENUM) };
enum class Chart { PEMK_CHART_FIELDS(PEMK_FIELD_ENUM) };
enum class Entry { PEMK_LOTE_FIELDS(PEMK_FIELD_ENUM) };
enum class Journal { PEMK_DIAR_FIELDS(PEMK_FIELD_ENUM) };
// Outside the books: the municipalities (MUNICIP) and the referential charts (PLANOREF;
// PLANOECF, the same fields and two more).
enum class Municipality { PEMK_MUNICIP_FIELDS(PEMK_FIELD_ENUM) };
enum class RefChart { PEMK_PLANOREF_FIELDS(PEMK_FIELD_ENUM) };
enum class EcfChart { PEMK_PLANOECF_FIELDS(PEMK_FIELD_ENUM) };

// The four balance fields of a month in the chart: opening balance, debits, credits,
// closing balance (P<mm>SI, P<mm>DE, P<mm>CR, P<mm>SF).
enum class Balance { SI, DE, CR, SF };

// The field names of each enumeration, indexed by the enumerator.
template <class F> struct FieldNames;
#define PEMK_FIELD_NAMES(E, LIST)                                                                    \
    template <> struct FieldNames<E> {                                                               \
        static constexpr const char* names[] = {LIST(PEMK_FIELD_NAME)};                              \
        static constexpr std::size_t count = sizeof(names) / sizeof(names[0]);                       \
    };
PEMK_FIELD_NAMES(Company, PEMK_SEMPRE09_FIELDS)
PEMK_FIELD_NAMES(Histor, PEMK_HISTOR_FIELDS)
PEMK_FIELD_NAMES(Contador, PEMK_CONTADOR_FIELDS)
template <> struct FieldNames<Control> {
    static constexpr const char* names[] = {PEMK_CONTROL_HEAD_FIELDS(PEMK_FIELD_NAME)
                                                PEMK_CONTROL_TAIL_FIELDS(PEMK_FIELD_NAME)};
    static constexpr std::size_t count = sizeof(names) / sizeof(names[0]);
};
PEMK_FIELD_NAMES(Closing, PEMK_DADOSENC_FIELDS)
PEMK_FIELD_NAMES(Chart, PEMK_CHART_FIELDS)
PEMK_FIELD_NAMES(Entry, PEMK_LOTE_FIELDS)
PEMK_FIELD_NAMES(Journal, PEMK_DIAR_FIELDS)
PEMK_FIELD_NAMES(Municipality, PEMK_MUNICIP_FIELDS)
PEMK_FIELD_NAMES(RefChart, PEMK_PLANOREF_FIELDS)
PEMK_FIELD_NAMES(EcfChart, PEMK_PLANOECF_FIELDS)
#undef PEMK_FIELD_NAMES

template <class F> constexpr const char* fieldName(F f) { return FieldNames<F>::names[static_cast<std::size_t>(f)]; }

// The chart fields an account takes along to another chart (marked Carried in the list).
inline constexpr const char* kCarriedChartFields[] = {PEMK_CHART_FIELDS(PEMK_FIELD_CARRIED)};

// Fields named in a list, resolved once in two open tables (DamagedTable when one lacks a
// field): the stored bytes of the current record of one go to the current record of the
// other unchanged.
class CarriedFields {
public:
    CarriedFields(std::span<const char* const> names, const xbase::Table& from, xbase::Table& to);
    // The values of `from`'s current record, in the list's order.
    std::vector<std::string> read() const;
    // Into `to`'s current record (not committed).
    void write(const std::vector<std::string>& values) const;
    void copy() const { write(read()); }

private:
    const xbase::Table* from_;
    xbase::Table* to_;
    std::vector<std::pair<int, int>> positions_;  // (in from, in to)
};

// Name of a month-indexed field: "P03DE", "DIAPAG03". month 1..12.
std::string balanceFieldName(int month, Balance kind);
std::string pageFieldName(int month);

// Resolves a field's 1-based position in an open table; DamagedTable when it is missing.
int requireField(const xbase::Table& t, std::string_view name);

// The field access every record shares, by enumeration F.
template <class F>
class Record {
public:
    explicit Record(xbase::Table& t) : t_(&t)
    {
        for (std::size_t i = 0; i < FieldNames<F>::count; ++i)
            pos_[i] = requireField(t, FieldNames<F>::names[i]);
    }

    xbase::Table& table() const { return *t_; }
    int position(F f) const { return pos_[static_cast<std::size_t>(f)]; }
    // The field's width in the open table.
    int width(F f) const { return t_->field(position(f)).length; }

    // Stored bytes, padded to the field's width / without trailing blanks.
    std::string raw(F f) const { return t_->raw(position(f)); }
    std::string str(F f) const { return t_->str(position(f)); }
    bool isBlank(F f) const { return str(f).find_first_not_of(' ') == std::string::npos; }
    // Text as Unicode, trailing blanks removed.
    QString text(F f) const;
    // An N field with two decimals.
    base::Money money(F f) const { return base::Money::fromCents(t_->scaled(position(f))); }
    // An N field without decimals.
    std::int64_t integer(F f) const { return t_->scaled(position(f)); }
    // A D field as "yyyymmdd", or eight blanks when empty.
    std::string dtos(F f) const { return t_->date(position(f)); }
    base::Date date(F f) const { return base::Date::fromDtos(dtos(f)); }

    void setRaw(F f, std::string_view bytes) { t_->setStr(position(f), bytes); }
    void setText(F f, const QString& text);
    void setMoney(F f, base::Money m) { t_->setScaled(position(f), m.cents()); }
    void setInteger(F f, std::int64_t v) { t_->setScaled(position(f), v); }
    void setDtos(F f, std::string_view yyyymmdd) { t_->setDate(position(f), yyyymmdd); }

protected:
    xbase::Table* t_;

private:
    std::array<int, FieldNames<F>::count> pos_{};
};

// The one conversion path of stored text.
QString textFromDisk(std::string_view bytes);
std::string textToDisk(const QString& text);

template <class F> QString Record<F>::text(F f) const { return textFromDisk(t_->str(position(f))); }
template <class F> void Record<F>::setText(F f, const QString& text) { t_->setStr(position(f), textToDisk(text)); }

using CompanyRecord = Record<Company>;    // SEMPRE09
using HistorRecord = Record<Histor>;      // HISTOR
using ContadorRecord = Record<Contador>;  // CONTADOR
using ClosingRecord = Record<Closing>;    // DADOSENC
using EntryRecord = Record<Entry>;        // LOTEmmyy
using JournalRecord = Record<Journal>;    // DIARmmyy

// PLANO and PLANOyy: the account fields and the 48 month balances.
class ChartRecord : public Record<Chart> {
public:
    explicit ChartRecord(xbase::Table& t);
    // month 1..12 (outside: std::out_of_range).
    int balancePosition(int month, Balance kind) const;
    base::Money balance(int month, Balance kind) const
    {
        return base::Money::fromCents(t_->scaled(balancePosition(month, kind)));
    }
    void setBalance(int month, Balance kind, base::Money m) { t_->setScaled(balancePosition(month, kind), m.cents()); }

private:
    std::array<int, 48> balances_{};
};

// CONTROLE and CONTROyy: the account mask and the journal's page counter of each month.
class ControlRecord : public Record<Control> {
public:
    explicit ControlRecord(xbase::Table& t);
    int pagePosition(int month) const;
    std::int64_t pages(int month) const { return t_->scaled(pagePosition(month)); }
    void setPages(int month, std::int64_t n) { t_->setScaled(pagePosition(month), n); }

private:
    std::array<int, 12> pages_{};
};

#undef PEMK_FIELD_ENUM
#undef PEMK_FIELD_NAME

} // namespace pemk::engine
