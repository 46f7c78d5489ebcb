#pragma once
// Account code rules of a company's chart: the masked (dotted) form of a
// classified code, its edit picture and level, the synthetic-account test,
// the modulus-11 check digit of reduced codes, the next free reduced code and
// the roll-up of an account's amounts over the accounts below it.
//
// The routines are free of screens and tables. Those that need the chart
// reach it through the small interfaces below (ReducedCodeIndex, ChartCursor);
// the table-bound adapters live with the chart table code.
#include "base/money.h"

#include <QString>
#include <optional>
#include <vector>

namespace pemk::registers {

// The company's account mask, as copied from the control record in use at the
// start of an operation (V_NDI from C_NDI, V_GRAUS from C_GRAUS).
struct AccountMask {
    int V_NDI = 0;    // length of a full code in masked form, separators included
    QString V_GRAUS;   // separator positions, two digits each ("02040709")
};

// Width of the classified-code field P_CODCTA of the chart tables.
inline constexpr int kCodCtaWidth = 15;

// Masked form of a classified code, padded with blanks to `width` (the width of
// P_CODCTA of the chart in use); a longer result is not cut.
QString MASCARA(const QString& code, const AccountMask& mask, int width = kCodCtaWidth);

// Edit picture of a classified code: "@R " and twelve digit places with the
// mask's separators ("@R 9.9.99.9.999" for "02040709").
QString PICT_CTA(const AccountMask& mask);

// Edit picture from the older one-character-per-position form of the mask
// ("2479" with V_NDI 12 gives "@R 9.9.99.9.999"). Kept for completeness.
QString PICT_CTA2ANTIGO(const AccountMask& mask);

// Level of an account: the number of separators of its masked form, one digit.
QString FUN_GRAU(const QString& code, const AccountMask& mask);

// True when the account (classified code as stored, never masked) is synthetic.
bool SINTET(const QString& code, const AccountMask& mask);

// The base digits followed by their modulus-11 check digit ("12345" -> "123455").
QString GERAMOD11(const QString& base);

// The reduced code that follows `highest` (the highest existing reduced code,
// blank for an empty chart): the next five-digit sequence number with its check
// digit. Empty chart: "000019". No value when the sequence is exhausted (99999).
std::optional<QString> nextReducedCode(const QString& highest);

// The chart's reduced-code order (tag plano2), as the code routines need it.
class ReducedCodeIndex {
public:
    virtual ~ReducedCodeIndex() = default;
    // The highest reduced code in text order; blank when the chart is empty.
    virtual QString highestReducedCode() const = 0;
    // True when an account has exactly this reduced code.
    virtual bool hasReducedCode(const QString& code) const = 0;
};

// Messages of the reduced-code field check (title "Informação").
inline constexpr const char* kMsgCodigoExiste = "Atenção codigo já existe !!!";
inline constexpr const char* kMsgCodigosEsgotados = "Não há mais códigos reduzidos livres !!!";
inline constexpr const char* kTitInformacao = "Informação";

enum class ReducedCodeCheck {
    Free,       // the field holds a code no account has
    Exists,     // an account already has it (show kMsgCodigoExiste; keep the focus)
    Exhausted,  // blank field and no five-digit sequence number left (kMsgCodigosEsgotados)
};

// Check of the insert dialog's reduced-code field: a blank field receives the
// next code; then the code is looked up. A typed code's check digit is not verified.
ReducedCodeCheck GERAPLACOD(QString& field, const ReducedCodeIndex& chart);

// New reduced code for an existing account: the field receives the next code
// whatever it held. False (field unchanged) only when the sequence is exhausted.
bool G_ERAPLA2(QString& field, const ReducedCodeIndex& chart);

// Amounts with two decimals.
using Amount = base::Money;

// One chart record's figures of the month being reported (the fields the
// report names P<mm>SI, P<mm>DE, P<mm>CR, P<mm>SF).
struct MonthFigures {
    Amount si {};  // opening balance
    Amount de {};  // debits
    Amount cr {};  // credits
    Amount sf {};  // closing balance
};

// Roll-up accumulators: opening balance, debits, credits, closing balance.
struct RollUpTotals {
    Amount SS4 {};
    Amount SS5 {};
    Amount SS6 {};
    Amount SS7 {};
    bool operator==(const RollUpTotals&) const = default;
};

// The chart walked in classified-code order (tag plano3) from a current record.
class ChartCursor {
public:
    virtual ~ChartCursor() = default;
    virtual bool eof() const = 0;
    virtual QString codCta() const = 0;         // P_CODCTA as stored
    virtual MonthFigures figures() const = 0;   // the month's fields
    virtual void skip() = 0;                    // to the next record
};

// Adds, from the cursor's current record on, every record whose first n code
// characters equal `prefix` to the accumulators; stops at the first other record
// or at the end. With withBalances false only debits, credits and debits minus
// credits (into SS7) are added and SS4 is left alone. The cursor is left on the
// first record past the run.
void SOMA_CONTA(int n, const QString& prefix, ChartCursor& chart, RollUpTotals& ss,
                bool withBalances = true);

// An in-memory chart in code order, for callers that hold the rows already.
struct ChartRow {
    QString codCta;
    MonthFigures figures;
};

class ChartRowsCursor : public ChartCursor {
public:
    explicit ChartRowsCursor(const std::vector<ChartRow>& rows, std::size_t start = 0)
        : rows_(rows), pos_(start) {}
    bool eof() const override { return pos_ >= rows_.size(); }
    QString codCta() const override { return rows_[pos_].codCta; }
    MonthFigures figures() const override { return rows_[pos_].figures; }
    void skip() override { ++pos_; }
    std::size_t position() const { return pos_; }

private:
    const std::vector<ChartRow>& rows_;
    std::size_t pos_;
};

// The report's walk for one account: zeroed accumulators, SOMA_CONTA over the
// account's own code from its row. `rows` must be in code order.
RollUpTotals rollUpAccount(const std::vector<ChartRow>& rows, std::size_t index,
                           bool withBalances = true);

} // namespace pemk::registers
