#pragma once
// The kit's scripted back-end of a kill-test child: each time a run lets the screen's
// events through is one step (killstep.h).
#include "killstep.h"
#include "kit/scripted.h"

namespace pemk::test {

class StepBackend : public kit::ScriptBackend {
public:
    void processEvents() override
    {
        ScriptBackend::processEvents();
        killSteps.step(nullptr);
    }
};

} // namespace pemk::test
