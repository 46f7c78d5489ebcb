#pragma once
// Account names and standard entry texts without accented letters: every accented letter
// of the stored (Windows-1252) text becomes its plain letter (Ç -> C, Ã -> A, é -> E), and a
// value in which a letter changed is put in upper case (letters a to z). Every other byte
// stays as it was; a value without an accented letter keeps its case.
#include <string>

namespace pemk::engine {

// Converts one stored value; true when it changed.
bool plainLetters(std::string& cp1252);

enum class PlainLettersOutcome {
    Done,         // every record converted (or none needed it)
    InUse,        // the table is missing or could not be opened exclusively: nothing changed
    NotRecorded,  // the recovery record could not be written or flushed: nothing changed
};

struct PlainLettersResult {
    PlainLettersOutcome outcome = PlainLettersOutcome::Done;
    int error = 0;  // NotRecorded: the system's error number
};

// Every account name of a chart (P_NOME) / every standard text (H_DESCRI), in physical
// order, with the table opened exclusively. The run keeps its recovery record in
// `recoveryFolder` (the company folder), so a run stopped half-way is put back whole.
PlainLettersResult plainChartNames(const std::string& chartPath, const std::string& recoveryFolder);
PlainLettersResult plainStandardTexts(const std::string& textsPath, const std::string& recoveryFolder);

} // namespace pemk::engine
