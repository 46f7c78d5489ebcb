#pragma once
// A run of the books made again with one call of the file layer failing (a write, a flush,
// a rename, a truncation or an erasure, and an open where the run asks for it in `kinds`,
// refused with ENOSPC or EIO), for each of a set of
// calls: either the run says it failed, says nothing of success, and the books are, byte
// for byte, those it started from (once the next run has put back what it left), or it
// says it succeeded and the books are those of a clean run.
//
// A run that fails leaves nothing of its own in the folder either, from the moment it says
// so: no recovery record or copy of it (".pemk-recovery-*"), no structure table
// (ARQ_STRU.DBF) and no table made under its working name ("~new-*"), even on a full disk,
// where they take the space the user needs (see leftovers(), WatchedNotices).
//
// A refusal for a recovery record that could not be written gives the reason of the call
// that failed ("... arquivo de recuperação (<the system's reason>); ...").
//
// With `saysReason`, every failure told gives the system's reason, whatever call failed.
//
// The calls failed are the first ones (three, or as many as the run asks), the last ones
// (the commit, where the files are flushed and the indexes cleared) and some spread
// between; with PEMK_FULL_SWEEP set, every call of the run in turn (scripts/fault-sweep.sh).
#include "engine/notices.h"
#include "support/filesnapshot.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

namespace pemk::test {

struct FaultRun {
    std::string name;
    QString root;                                 // the folder of the books, compared whole
    std::function<void()> lay;                    // lays the books the run starts from
    std::function<bool(QString& said)> run;       // true when it says it succeeded; `said`: its messages
    std::function<void()> next;                   // what the next run does first (puts back leftovers)
    long first = 3;                               // the first calls, each failed in turn
    // The books after a step of the run's checks that stays when the run then fails (an
    // index rebuilt by them): a failure may leave these as well as those it started from.
    std::optional<Files> settled;
    unsigned kinds = xbase::os::FaultAll;         // the calls counted and failed
    // Every failure it tells gives the system's reason of the call that failed ("(<reason>)").
    bool saysReason = false;
};

// The files of a run under `root` that are not books (relative names): its recovery
// record and copies, a structure table, a table the creators did not move into place.
inline std::string leftovers(const QString& root)
{
    std::string out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.startsWith(QStringLiteral(".pemk-recovery-")) || name.startsWith(QStringLiteral("~new-"))
            || name.compare(QStringLiteral("ARQ_STRU.DBF"), Qt::CaseInsensitive) == 0)
            out += " " + QDir(root).relativeFilePath(it.filePath()).toStdString();
    }
    return out;
}

// Recorded notices that check, as each refusal (a stop) is told, that the run left
// nothing of its own under `root`.
class WatchedNotices : public engine::RecordingNotices {
public:
    explicit WatchedNotices(QString root) : root_(std::move(root)) {}
    void message(const engine::Notice& notice) override
    {
        if (notice.kind == engine::NoticeKind::Stop) {
            EXPECT_EQ(leftovers(root_), "") << "left as it told: " << notice.toLine().toStdString();
        }
        RecordingNotices::message(notice);
    }

private:
    QString root_;
};

inline std::set<long> faultPoints(long calls, long first = 3)
{
    std::set<long> out;
    if (std::getenv("PEMK_FULL_SWEEP")) {
        for (long n = 1; n <= calls; ++n)
            out.insert(n);
        return out;
    }
    for (long n = 1; n <= first && n <= calls; ++n)
        out.insert(n);
    for (long n = std::max(1L, calls - 14); n <= calls; ++n)
        out.insert(n);
    for (long k = 1; k <= 5; ++k)
        out.insert(std::max(1L, calls * k / 6));
    return out;
}

inline void sweepFaults(const FaultRun& r)
{
    SCOPED_TRACE(r.name);
    r.lay();
    const Files before = snapshot(r.root);
    QString said;
    xbase::os::failCall(r.kinds, 0, 0);
    const bool cleanOk = r.run(said);
    const long calls = xbase::os::faultCalls();
    xbase::os::stopFailing();
    xbase::Table::closeAll();
    ASSERT_TRUE(cleanOk) << said.toStdString();
    ASSERT_GT(calls, 3);
    const Files after = snapshot(r.root);
    for (long n : faultPoints(calls, r.first)) {
        const int error = n % 2 ? ENOSPC : EIO;
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + " fails with "
                     + std::strerror(error));
        r.lay();
        said.clear();
        bool ok = false;
        QString thrown;
        xbase::os::failCall(r.kinds, n, error);
        try {
            ok = r.run(said);
        } catch (const std::exception& e) {
            thrown = QString::fromUtf8(e.what());
        }
        xbase::os::stopFailing();
        xbase::Table::closeAll();
        EXPECT_TRUE(thrown.isEmpty()) << "ended by an exception: " << thrown.toStdString();
        if (!ok) {
            EXPECT_EQ(leftovers(r.root), "") << "said: " << said.toStdString();
        }
        r.next();
        xbase::Table::closeAll();
        const Files now = snapshot(r.root);
        if (ok) {
            EXPECT_EQ(differing(now, after), "") << "said it succeeded: " << said.toStdString();
            continue;
        }
        if (!r.settled || differing(now, *r.settled) != "") {
            EXPECT_EQ(differing(now, before), "") << "said: " << said.toStdString();
        }
        EXPECT_FALSE(said.contains(QStringLiteral("sucesso"), Qt::CaseInsensitive)
                     || said.contains(QStringLiteral("xito"), Qt::CaseInsensitive))
            << said.toStdString();
        EXPECT_FALSE(said.isEmpty());
        if (r.saysReason) {
            EXPECT_TRUE(said.contains(QStringLiteral("(") + QString::fromLocal8Bit(std::strerror(error))
                                      + QStringLiteral(")")))
                << said.toStdString();
        }
        // A refusal for a recovery record that could not be written names the system's reason.
        const QString unrecorded = QStringLiteral("arquivo de recuperação");
        if (said.contains(unrecorded)) {
            EXPECT_TRUE(said.contains(unrecorded + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error))
                                      + QStringLiteral(");")))
                << said.toStdString();
        }
    }
}

} // namespace pemk::test
