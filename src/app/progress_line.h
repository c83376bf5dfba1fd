#pragma once
#include <chrono>
#include <cstdint>
#include <ostream>

namespace app {

// While it lives, a long run shows how many lines it has written on one line of a terminal's
// standard error, rewritten in place and wiped at the end. Shows nothing when `enabled` is false
// or the run ends within a second.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void show(std::int64_t written);

    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace app
