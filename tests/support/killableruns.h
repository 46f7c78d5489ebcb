#pragma once
// The engine runs that the interruption tests kill half-way, as the helper program
// (tests/helpers/engine_killable.cpp) and the tests themselves start them: by name, on
// company 01, month 03/24 and year 24, with the closing settings of the fixture; "rebuild"
// is the index rebuild of 03/24's entry file.
#include "engine/indexrebuild.h"
#include "engine/postundo.h"
#include "engine/posting.h"
#include "engine/resultclose.h"
#include "engine/yearclose.h"
#include "engine/yearundo.h"

#include <functional>
#include <string>

namespace pemk::test {

// The closing settings of the fixture's books: expenses "3", revenues "4"; result, profit
// and loss accounts 000030..000032 (2.9.01..2.9.03); standard texts 010 and 011.
inline engine::ClosingSettings closingSettings()
{
    engine::ClosingSettings c;
    c.CODIDES = QStringLiteral("3");
    c.CODIREC = QStringLiteral("4");
    c.CODIRES = QStringLiteral("000030");
    c.CODILUC = QStringLiteral("000031");
    c.CODIPRE = QStringLiteral("000032");
    c.CODIHPA = QStringLiteral("010");
    c.CODIHRE = QStringLiteral("011");
    c.resCta = QStringLiteral("2.9.01");
    c.lucCta = QStringLiteral("2.9.02");
    c.preCta = QStringLiteral("2.9.03");
    return c;
}

// The outcome of the run as a number (0 is success for every run); -1 for an unknown name.
// `step` is called at each of the run's own steps.
inline int runByName(const std::string& run, const engine::Session& s, engine::Progress& progress,
                     engine::Notices& notices, const std::function<void()>& step = [] {})
{
    using namespace engine;
    auto hook = [&step](const char*) { step(); };
    if (run == "post")
        return int(postMonth(s, Period(3, 24), progress, notices));
    if (run == "undo")
        return int(undoPosting(s, Period(3, 24), progress, notices, {}, step));
    if (run == "close")
        return int(closeResultAccounts(s, Period(3, 24), closingSettings(), notices, step));
    if (run == "yearclose")
        return int(closeYear(s, 24, progress, notices, hook));
    if (run == "yearundo")
        return int(undoYearClose(s, 24, notices, hook));
    if (run == "rebuild")
        return int(rebuildIndexes(s, entryIndexes(Period(3, 24)), progress, notices));
    return -1;
}

} // namespace pemk::test
