#pragma once
#include <chrono>
#include <cstdint>
#include <ostream>

#include "host/run_context.h"

namespace app {

// While it lives, a run shows on standard error how many records it has done (lines written and
// records skipped), of the total where the input's host knows it, with the percent and the rate.
// On a terminal it is one line rewritten in place from the run's first second on, wiped at the
// end; elsewhere (asked for with --progress) a line of its own each second and a last one when
// the run ends. Shows nothing when not enabled. It observes the run through `run`'s progress.
class ProgressLine {
public:
    enum class Style { Off, Terminal, Lines };

    ProgressLine(host::RunContext& run, std::ostream& err, Style style);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A record left out counts as done.
    void noteSkipped() { ++skipped_; }
    // Clears the terminal's line before another message takes it; it is shown again on the next
    // report.
    void clear();

private:
    void show(std::int64_t written, bool last);

    host::RunContext& run_;
    std::ostream& err_;
    Style style_;
    bool shown_ = false;  // a terminal line is on the screen
    std::int64_t skipped_ = 0;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace app
