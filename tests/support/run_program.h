#pragma once
#include <string>
#include <vector>

namespace test {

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

}  // namespace test
