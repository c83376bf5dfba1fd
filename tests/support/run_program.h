#pragma once
#include <optional>
#include <string>
#include <vector>

namespace test {

// A program's arguments, and the same with more after them.
using Args = std::vector<std::string>;
Args operator+(Args a, const Args& b);

// What a program run as a subprocess left behind.
struct ProgramResult {
    int status = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;   // that signal
    std::string out;  // standard output
    std::string err;  // standard error

    // "exit 2" or "killed by signal 11", with both streams, for failure messages.
    std::string describe() const;
};

// Runs `program` with `args` in the folder `workDir` (the current one when empty) and waits for
// it, reading its standard output and standard error apart. Throws when it cannot be started.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir = "");

// Runs the built program as `quorvane run CHOICES --output OUTPUT` in `workDir`.
ProgramResult runToOutput(const std::vector<std::string>& choices, const std::string& output,
                          const std::string& workDir);

// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

// The first of `expected` that `text` does not hold as a whole line after the ones before it
// (other lines may come between); nothing when it holds them all in that order.
std::optional<std::string> missingLineInOrder(const std::string& text,
                                              const std::vector<std::string>& expected);

}  // namespace test
