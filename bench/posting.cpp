// The month posting of N entries on a 2,000-account chart, and the trial balance after it.
//
//   bench_posting N [--ledger FILE] [--keep DIR] [--made | --make-only]
//
// Makes a company (a base year, the month before posted, the chart with its opening
// balances, LOTE0324 with N two-sided entries) in a child process, so that its making counts
// neither in the times nor in the memory, then posts March 2024 and walks the chart as the
// trial balance does. With --ledger the same entries are written as a ledger journal, for
// bench/posting-vs-ledger.sh. --keep DIR makes the company in DIR and keeps it; with --made
// as well it posts the company already made there (for a profiler); with --make-only it
// only makes it. Prints one line:
//   entries=N post_s=... balance_s=... total_s=... peak_mb=...
#include "benchcompany.h"
#include "engine/chartfigures.h"
#include "engine/notices.h"
#include "engine/posting.h"
#include "engine/records.h"
#include "engine/schema.h"
#include "engine/session.h"
#include "xbase/table.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pemk;
using engine::Balance;

using namespace pemk::bench;

namespace {

class CountingNotices : public engine::Notices {
public:
    void message(const engine::Notice& n) override
    {
        ++count;
        std::fprintf(stderr, "notice: %s\n", n.toLine().toStdString().c_str());
    }
    bool ask(const engine::Notice&) override { return false; }
    int count = 0;
};

// The trial balance's walk: every account in classified order, its own figures and the
// roll-up of the accounts below it.
int64_t trialBalance(const engine::Session& s)
{
    auto t = xbase::Table::open(s.tablePath(engine::PLANO()), xbase::OpenMode::Shared).table;
    const auto period = engine::ChartPeriod::ofMonth(QStringLiteral("03"));
    int64_t sum = 0;
    t->setOrder(std::string_view("plano3"));
    for (t->goTop(); !t->eof(); t->skip()) {
        const engine::PeriodFigures own = engine::periodFigures(*t, period);
        sum += own.sf.cents();
        const uint32_t recno = t->recNo();
        const engine::PeriodFigures all = engine::rollUpPeriod(*t, period);
        sum += all.de.cents() - all.cr.cents();
        t->goTo(recno);
    }
    return sum;
}

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s N [--ledger FILE] [--keep DIR]\n", argv[0]);
        return 2;
    }
    const long entries = std::atol(argv[1]);
    const char* ledgerPath = nullptr;
    const char* keep = nullptr;
    bool made = false, makeOnly = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--ledger") && i + 1 < argc)
            ledgerPath = argv[++i];
        else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc)
            keep = argv[++i];
        else if (!std::strcmp(argv[i], "--made"))
            made = keep != nullptr;
        else if (!std::strcmp(argv[i], "--make-only"))
            makeOnly = keep != nullptr;
    }
    QTemporaryDir tmp;
    engine::Session s;
    s.root = keep ? QString::fromLocal8Bit(keep) : tmp.path();
    s.company = QStringLiteral("EMP01");
    s.number = QStringLiteral("01");
    QDir().mkpath(s.root);

    if (!made) {
        const pid_t child = ::fork();
        if (child == 0) {
            makeCompany(s, entries, ledgerPath);
            std::_Exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "making the company failed\n");
            return 1;
        }
    }

    if (makeOnly)
        return 0;
    engine::NoProgress progress;
    CountingNotices notices;
    auto start = std::chrono::steady_clock::now();
    const auto outcome = engine::postMonth(s, engine::Period(3, 24), progress, notices);
    const double post = seconds(start);
    if (outcome != engine::PostingOutcome::Posted) {
        std::fprintf(stderr, "the month was not posted\n");
        return 1;
    }
    start = std::chrono::steady_clock::now();
    const int64_t sum = trialBalance(s);
    const double balance = seconds(start);
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("entries=%ld post_s=%.3f balance_s=%.3f total_s=%.3f peak_mb=%.1f check=%lld\n", entries, post,
                balance, post + balance, double(ru.ru_maxrss) / 1024.0, (long long)sum);
    return 0;
}
