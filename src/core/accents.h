#pragma once
// Accent conversion: rewrites the chart's account names and the standard entry
// texts without accented letters, in upper case, and the conversion tool for the
// tables of the cash-book program.
//
// The replacement table of the cash-book tool works on the stored bytes of that
// program's tables: code page 850 letters (as left by programs of the DOS era) and a
// few Windows-1252 letters.
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pemk::kit { class Meter; class Say; class Dialog; }
namespace pemk::xbase { class Table; }

namespace pemk::core {

struct AccentPair {
    std::string search;       // bytes looked for (empty: the pair changes nothing)
    std::string replacement;  // what the first byte of an occurrence becomes
};

// The 67 pairs, in the order they are applied.
const std::vector<AccentPair>& accentPairs();

// Applies one pair to a value: up to three times, the first occurrence of `search`
// has its first byte replaced by `replacement` and the whole value is put in upper
// case (letters a to z). True when the value changed.
bool TROCA(std::string& value, std::string_view search, std::string_view replacement);
// Every pair in table order (or only the first `count` pairs) on a value.
void applyAccentPairs(std::string& value, int count = -1);

// Converts the account names of the open company's chart and the standard entry texts,
// each opened exclusively: each accented letter becomes its plain letter and a changed
// value is put in upper case. A table whose open is refused shows "Arquivo não está
// disponivel , necessário ficar todos em modo exclusivo:" followed by its file name and is
// left unchanged; the other is converted. The tables change together or not at all: a file
// that cannot be written shows the system's reason and leaves both as they were (false).
// `converting` sees each table's path before it is opened (0: the chart, 1: the texts).
bool TROCANOME(const std::function<void(int step, const QString& path)>& converting = {});

// The worker of the progress dialog: the conversion, then "Concluído Processamento" when
// it did not fail.
void CONTTC(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg, bool& cancel);
// The progress dialog "Trocando:" running CONTTC.
void STATSTCH();
// The menu action "A. Converte Caractere Acentuado".
void TROCCHAR1();

// The cash-book tool: "livcaixa" of the company folder (HISTOR1, HISTOR2) and
// "historic" of the data root (NOMEHIS) with pairs 1 to 44, after " &Ok " in the
// dialog "Conversos Caracteres". Both tables are held exclusively and change as one run
// under a recovery record: every record of both, or, when a file cannot be written (told
// with the system's reason), none. A table without one of those fields is refused, naming
// the field, before the dialog.
void CONVCARA1();

// The currency tool "Converter Moeda": the chart's first record gets as next month's
// opening balance the chosen month's closing balance divided by the index (December
// has no next month in the year and counts as an invalid month).
void CONVMOE1();

// Driver operations: "TROCCHAR1", "CONVCARA1" and "CONVMOE1" [company number, default 01;
// exit 2 when it is no company number; the program's exit code when it ends inside].
void registerAccentOperations();

} // namespace pemk::core
