#pragma once
// Account code rules of a company's chart as the screens use them: the masked
// (dotted) form of a classified code, its edit picture and level and the
// synthetic-account test (all through the one account mask, engine::Mask), the
// modulus-11 check digit of reduced codes and the next free reduced code.
// (An account's roll-up over the accounts below it is the engine's:
// engine/chartfigures.h.)
//
// The routines are free of screens and tables. Those that need the chart
// reach it through the small interface below (ReducedCodeIndex); the
// table-bound adapter lives with the chart table code.
#include "engine/accountmask.h"

#include <QString>
#include <optional>

namespace pemk::registers {

// Width of the classified-code field P_CODCTA of the chart tables.
inline constexpr int kCodCtaWidth = 15;

// Masked form of a classified code, padded with blanks to `width` (the width of
// P_CODCTA of the chart in use); a longer result is not cut.
QString MASCARA(const QString& code, const engine::Mask& mask, int width = kCodCtaWidth);

// Edit picture of a classified code: "@R " and twelve digit places with the
// mask's separators ("@R 9.9.99.9.999" for "02040709").
QString PICT_CTA(const engine::Mask& mask);

// Edit picture from the older one-character-per-position form of the mask
// ("2479" with ndi 12 gives "@R 9.9.99.9.999"). Kept for completeness.
QString PICT_CTA2ANTIGO(const engine::Mask& mask);

// Level of an account: the number of separators of its masked form, one digit.
QString FUN_GRAU(const QString& code, const engine::Mask& mask);

// True when the account (classified code as stored, never masked) is synthetic.
bool SINTET(const QString& code, const engine::Mask& mask);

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

} // namespace pemk::registers
