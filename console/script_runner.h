// Runs console scripts on a ConsoleLink: actions go out at once,
// expectations pump the link until they hold or their time-out passes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console_link.h"
#include "console/console_script.h"
#include "console/script_steps.h"

namespace Quillet::Console {

struct ScriptResult {
    bool passed = true;
    int failedLine = 0;  // 1-based; 0 when passed
    std::string message; // for a failure: the step, why, and what the console saw
};

class ScriptRunner final : private StepContext {
public:
    using Output = std::function<void(const std::string& line)>;

    // Watches the link's frames from now on; output (may be empty) gets one
    // line per step as it runs.
    ScriptRunner(ConsoleLink& link, Output output);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // A check, made while steps wait, that ends the run as failed (for
    // Ctrl-C).
    void setCancel(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // Runs the steps in order and stops at the first that fails.
    ScriptResult run(const std::vector<ScriptStep>& steps);
    // One step; a failed step gives passed false with the message.
    ScriptResult runStep(const ScriptStep& step);

private:
    struct Received {
        std::string line; // the frame's description
        bool consumed = false;
    };

    // What the steps' rows reach (StepContext).
    ConsoleLink& link() override { return link_; }
    bool findFrame(const std::string& text, bool consume) override;
    void print(const std::string& line) override;
    bool wait(uint32_t ms, std::string* why) override;
    bool sent(bool ok, std::string* why) override;

    // Whether the expectation holds now; *seen describes what is there.
    bool holds(const ScriptStep& step, std::string* seen);
    ScriptResult fail(const ScriptStep& step, const std::string& why);

    bool cancelled() const { return cancelled_ && cancelled_(); }

    ConsoleLink& link_;
    Output output_;
    std::function<bool()> cancelled_;
    int observerId_ = 0;
    std::vector<Received> received_;
};

} // namespace Quillet::Console
