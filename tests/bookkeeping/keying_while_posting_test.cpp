// The entry screens' opening of a month against the month posting in a second process
// (tests/helpers/engine_pausable.cpp), held still at steps spread over its whole run: the
// screens' period chain runs at one step and the opening of the tables at the same or a
// later one (or after the posting ended), and the screen keys an entry whenever it opened.
// Either the posting refused and posted nothing, or the screen refused with its message:
// never an entry stored in a month that is posted.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_dialog.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/entrybook.h"
#include "engine/posting.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/filesnapshot.h"
#include "support/killplan.h"
#include "support/runbooks.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace pemk;
using namespace pemk::bookkeeping;

namespace {

constexpr long kAfterTheEnd = -1;
constexpr int kEntries = 12;

class KeyingWhilePosting : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        session.root = dir.path();
        session.company = QStringLiteral("EMP01");
        session.number = QStringLiteral("01");
        test::makeRunBooks(session, 8, kEntries);
        // The referential charts the entry screens open with the others.
        test::makeTableIn(session, engine::PLANOREF());
        test::makeTableIn(session, engine::PLANOECF());
        xbase::Table::closeAll();
        keyed = test::snapshot(dir.path());
    }

    static uint32_t records(const core::TableDef& def)
    {
        auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
        return t->recCount();
    }

    engine::Session session;
    test::Files keyed;
};

// The screen's side of one meeting: what it was told, and whether it keyed its entry.
struct Screen {
    bool opened = false;
    std::vector<QString> messages;
};

TEST_F(KeyingWhilePosting, EitherThePostingOrTheScreenRefuses)
{
    const test::KillPlan plan =
        test::planKills(QStringLiteral("engine_killable"), {QStringLiteral("post"), dir.path()});
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_GT(plan.stepOf("renamed"), 0);
    ASSERT_GT(plan.stepOf("flushed"), plan.stepOf("renamed"));
    // Before the run, at each of its moments and steps spread over it, after its end.
    std::set<long> stops = plan.stops;
    stops.insert(0);
    for (const auto& [k, name] : plan.moments)
        stops.insert(k);
    std::vector<long> at(stops.begin(), stops.end());
    at.push_back(kAfterTheEnd);

    const int posted = int(engine::PostingOutcome::Posted);
    const int inUse = int(engine::PostingOutcome::EntriesInUse);
    int screenOpened = 0, screenRefused = 0;
    for (size_t a = 0; a < at.size(); ++a) {
        for (size_t b = a; b < at.size(); ++b) {
            const long chainAt = at[a], openAt = at[b];
            const auto when = [&](long k) {
                return k == kAfterTheEnd ? std::string("after the end") : "at step " + std::to_string(k);
            };
            SCOPED_TRACE("period chain " + when(chainAt) + ", tables opened " + when(openAt) + " (of "
                         + std::to_string(plan.count) + " steps)");
            ASSERT_TRUE(test::layFiles(dir.path(), keyed));

            QStringList args{QStringLiteral("post"), dir.path()};
            for (long k : {chainAt, openAt})
                if (k != kAfterTheEnd && !args.contains(QString::number(k)))
                    args << QString::number(k);
            test::HelperProcess posting(QStringLiteral("engine_pausable"), args);
            ASSERT_TRUE(posting.started());
            // The posting held still at step k (let go from where it stands, when it was).
            const auto standAt = [&](long k, bool letGo) {
                if (k == kAfterTheEnd) {
                    posting.release();
                    return true;
                }
                if (letGo)
                    posting.send("");
                return posting.line() == "PAUSED " + std::to_string(k);
            };
            ASSERT_TRUE(standAt(chainAt, false));

            Screen screen;
            {
                kit::ScriptBackend sb;
                // A month refused by the period chain brings the period dialog back: cancelled.
                sb.type("Mês", "03").type("Ano", "24").press("&Ok").press("&Cancela");
                kit::ScopedBackend use(sb);
                const auto period = askEntryPeriod();
                if (openAt != chainAt) {
                    ASSERT_TRUE(standAt(openAt, true));
                }
                std::optional<EntryTables> t;
                if (period) {
                    t.emplace(entryTablesFor(*period, core::App::get()));
                    screen.opened = openEntryTables(*t) == EntryOpen::Opened;
                }
                if (screen.opened) {
                    engine::EntryLine line;
                    line.number = QStringLiteral("000013");
                    line.date = "20240315";
                    line.debit = QStringLiteral("000100");
                    line.debitAmount = base::Money::fromCents(30000);
                    line.histor = QStringLiteral("001");
                    ASSERT_TRUE(engine::EntryBook(*t->lote).add(line));
                }
                // The posting runs on to its end while the screen stays open.
                if (openAt != kAfterTheEnd)
                    posting.release();
                core::CLOSEALL();
                for (const kit::Record& r : sb.messages())
                    screen.messages.push_back(r.toLine());
            }
            int outcome = -1;
            QStringList notices;
            for (std::string line = posting.line(); !line.empty(); line = posting.line()) {
                if (line.rfind("OUTCOME ", 0) == 0)
                    outcome = std::stoi(line.substr(8));
                else if (line.rfind("NOTICE ", 0) == 0)
                    notices << QString::fromStdString(line.substr(7));
            }

            const bool journal = xbase::Table::exists(core::tablePath(core::DIAR("03", "24")));
            if (screen.opened) {
                // The screen keyed into the month: the posting refused and nothing else changed.
                ++screenOpened;
                EXPECT_FALSE(journal) << "an entry stored in a posted month";
                EXPECT_EQ(outcome, inUse);
                EXPECT_EQ(notices, QStringList{"info \"Informação\" \"Digitação do Mês ainda esta aberto na rede "
                                               "ou em uso local , necessario fechar digitação para gerar o mês\""});
                EXPECT_EQ(records(core::LOTE("03", "24")), uint32_t(kEntries + 1));
                test::Files now = test::snapshot(dir.path());
                now.erase(QStringLiteral("EMP01/LOTE0324.DBF"));
                now.erase(QStringLiteral("EMP01/LOTE0324.CDX"));
                test::Files before = keyed;
                before.erase(QStringLiteral("EMP01/LOTE0324.DBF"));
                before.erase(QStringLiteral("EMP01/LOTE0324.CDX"));
                EXPECT_EQ(test::differing(now, before), "");
            } else {
                // The screen refused, with its message, and the month was posted without it.
                ++screenRefused;
                EXPECT_TRUE(screen.messages == std::vector<QString>{"alert \"Atenção\" \"Sera necessário restaurar o mês\""}
                            || screen.messages
                                == std::vector<QString>{"info \"Informação\" \"Arquivo está em uso em modo exclusivo\""})
                    << screen.messages.size();
                EXPECT_EQ(outcome, posted);
                EXPECT_TRUE(journal);
                EXPECT_EQ(records(core::LOTE("03", "24")), uint32_t(kEntries));
            }
            xbase::Table::closeAll();
        }
    }
    // Both sides met: the screen first, and the posting first.
    EXPECT_GT(screenOpened, 0);
    EXPECT_GT(screenRefused, 0);
}

} // namespace
