#pragma once
// Account names and standard entry texts without accented letters: every accented letter
// of the stored (Windows-1252) text becomes its plain letter (Ç -> C, Ã -> A, é -> E), and a
// value in which a letter changed is put in upper case (letters a to z). Every other byte
// stays as it was; a value without an accented letter keeps its case.
#include "engine/notices.h"
#include "engine/session.h"

#include <functional>
#include <string>

namespace pemk::engine {

// Converts one stored value; true when it changed.
bool plainLetters(std::string& cp1252);

enum class PlainLettersOutcome {
    Done,         // every table that could be opened converted (or none needed it)
    InUse,        // an interrupted run of the company could not be put back: nothing changed
    NotRecorded,  // the recovery record could not be written: nothing changed
    NotWritten,   // a file could not be opened, written or flushed: put back, nothing changed
};

// The account names of the company's chart (PLANO, P_NOME) and the standard texts of the
// data root (HISTOR, H_DESCRI), in physical order, each table opened exclusively. A table
// that is missing or held by another process is left as it is, with the notice "Arquivo
// não está disponivel , necessário ficar todos em modo exclusivo:" + its file name, and the
// other one is converted all the same. The tables opened change as one run: all of them
// or, when a file cannot be written (told with the system's reason), none.
// `converting` is called before each table is opened: 0 for the chart, 1 for the texts.
PlainLettersOutcome plainNamesAndTexts(const Session& session, Notices& notices,
                                       const std::function<void(int step, const std::string& path)>& converting = {});

} // namespace pemk::engine
