#pragma once
// The child's side of a kill test: every step of a run is counted. Without a target
// the steps are listed ("STEP n name", moments of the recovery record by name); with
// one, the run says "PAUSED" at that step and waits there for the parent to kill it.
#include <chrono>
#include <cstdio>
#include <thread>

namespace pemk::test {

struct KillSteps {
    long target = 0;
    long count = 0;

    void step(const char* name)
    {
        ++count;
        if (target == 0 && name) {
            std::printf("STEP %ld %s\n", count, name);
        } else if (count == target) {
            std::printf("PAUSED\n");
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(60));
        }
    }
};

inline KillSteps killSteps;

} // namespace pemk::test
