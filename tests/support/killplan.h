#pragma once
// The moments at which the interruption tests kill a helper program's run. The helper
// (engine_killable, registers_killable) runs a run whole with "0" as its last argument and
// prints "STEP <n> <name>" for each recovery moment, then "COUNT <steps>" and "OUTCOME <n>";
// with k > 0 it prints "PAUSED" at step k and waits to be killed.
#include "support/testsupport.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace pemk::test {

struct KillPlan {
    long count = 0;              // steps of the whole run
    std::vector<long> recorded;  // steps after a copy was recorded
    // Where to kill: every recovery moment but the copies, the first and last copy, five
    // steps spread over the run and its last one.
    std::set<long> stops;
    std::vector<std::pair<long, QByteArray>> moments;  // every recovery moment, in order
    int outcome = -1;
    QByteArray output;

    // The step of the first moment of that name; 0 when none.
    long stepOf(const QByteArray& name) const
    {
        for (const auto& [k, n] : moments)
            if (n == name)
                return k;
        return 0;
    }
};

// Runs `helper` whole on `args` + "0" and plans the stops.
inline KillPlan planKills(const QString& helper, QStringList args)
{
    KillPlan plan;
    args << QStringLiteral("0");
    if (runProgram(helperProgram(helper), args, &plan.output) != 0)
        return plan;
    for (const QByteArray& line : plan.output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (line.startsWith("STEP ") && words.size() > 2)
            plan.moments.emplace_back(words.at(1).toLong(), words.at(2));
        if (line.startsWith("STEP ") && words.size() > 2 && words.at(2) == "recorded")
            plan.recorded.push_back(words.at(1).toLong());
        else if (line.startsWith("STEP ") && words.size() > 1)
            plan.stops.insert(words.at(1).toLong());
        else if (line.startsWith("COUNT "))
            plan.count = line.mid(6).toLong();
        else if (line.startsWith("OUTCOME "))
            plan.outcome = line.mid(8).toInt();
    }
    if (!plan.recorded.empty()) {
        plan.stops.insert(plan.recorded.front());
        plan.stops.insert(plan.recorded.back());
    }
    for (long k = 1; k <= plan.count; k += std::max(1L, plan.count / 5))
        plan.stops.insert(k);
    if (plan.count > 0)
        plan.stops.insert(plan.count);
    return plan;
}

// Starts `helper` on `args` + k and kills it (SIGKILL) once it stands still at step k.
// False when it did not get there.
inline bool killAtStep(const QString& helper, QStringList args, long k)
{
    args << QString::number(k);
    HelperProcess process(helper, args);
    if (!process.started() || process.line() != "PAUSED")
        return false;
    process.kill();
    process.finish(10000);
    return true;
}

} // namespace pemk::test
