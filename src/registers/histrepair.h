#pragma once
// The standard-text check and repair over a year of entry files: list the
// complements of entries without a standard-text code, or give entries the code
// whose text their complement begins with, from an ordered match table.
#include "engine/period.h"
#include "engine/session.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace pemk::kit { class WaitBox; }

namespace pemk::registers {

// One row of the match table: a standard-text code and an opening phrase.
struct HistMatch {
    QString code;
    QString text;
};

// The match table as read from the file "CORRHIST.TXT" of the data root (UTF-8, one
// row a line: the three-digit code, a blank, the text; blank lines and lines
// starting with '#' are skipped): its rows in order, or, when the file could not be
// read (missing, a folder, refused), the system's error number; anything else that is
// no plain file (a pipe, a device) is not read at all.
struct HistMatchFile {
    QString path;  // where the file was looked for
    std::vector<HistMatch> rows;
    int error = 0;
    bool notAFile = false;
};
HistMatchFile loadHistMatches(const engine::Session& session);
std::vector<HistMatch> parseHistMatches(const QString& content);
// The first row whose text (upper case) equals as many leading characters of the
// trimmed complement (upper case); -1 when none.
int matchHist(const std::vector<HistMatch>& table, const QString& complement);

// Asks the year (the year dialog); nothing when cancelled.
using YearAsker = std::function<std::optional<engine::Period>()>;

// The complements of the chosen year's entries of the company `session` without a code;
// shown in a list.
void VERIFICARHISTORICO(kit::WaitBox& box, const engine::Session& session, const YearAsker& askYear);
// Gives the chosen year's entries the code of their complement's matching row (without
// a table: the data root's "CORRHIST.TXT"; a file that cannot be read, or holds no row,
// is told before the year is asked, and nothing changes).
void CORRIGIRHISTORICO(kit::WaitBox& box, const engine::Session& session, const YearAsker& askYear,
                       const std::vector<HistMatch>& table);
void CORRIGIRHISTORICO(kit::WaitBox& box, const engine::Session& session, const YearAsker& askYear);

// The entry routines of the menu items: the same for the open company, inside the wait
// box "Aguarde um momento..." + 30 blanks.
void VERIFICARHISTORICO(const YearAsker& askYear);
void CORRIGIRHISTORICO(const YearAsker& askYear);

// The driver operations "VERIFICARHISTORICO" and "CORRIGIRHISTORICO" with the year
// dialog given; args: company number (default 01).
void registerHistRepairOperations(const YearAsker& askYear);

} // namespace pemk::registers
