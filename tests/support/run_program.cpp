/*
 * Starts a program with its standard output and standard error on two pipes, drains both until
 * they close, then waits for the exit status or signal. The wait comes last because a program with
 * more output than a pipe holds cannot end until someone reads it. The text helpers split captured
 * output into lines and look for expected ones in order.
 */
#include "support/run_program.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace test {
namespace {

// A pipe's two ends, closed when it goes.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe(fd) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    // The -1 marks an end as closed, so the destructor does not close it again and hit a
    // descriptor number since reused.
    void closeEnd(int end) {
        if (fd[end] >= 0) close(fd[end]);
        fd[end] = -1;
    }
};

}  // namespace

std::string ProgramResult::describe() const {
    return (signal ? "killed by signal " + std::to_string(signal)
                   : "exit " + std::to_string(status)) +
           "\n--- stdout\n" + out + "--- stderr\n" + err;
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir) {
    Pipe out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out.fd[0]);
    posix_spawn_file_actions_addclose(&actions, err.fd[0]);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    // argv borrows the strings' own buffers, so program and args must outlive the spawn; argv[0]
    // is the path itself and a null ends the list.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, and does not search PATH.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    // The parent's copies of the write ends must go, or read would never report end of file and
    // the loop below would not finish.
    out.closeEnd(1);
    err.closeEnd(1);

    // Both streams at once, so that a full pipe on one never stalls the program.
    ProgramResult result;
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips a negative descriptor, so a finished stream drops out while the other
                // goes on; Pipe still closes the real one.
                fds[i].fd = -1;
                --open;
            }
        }
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ProgramResult runToOutput(const std::vector<std::string>& choices, const std::string& output,
                          const std::string& workDir) {
    std::vector<std::string> args{"run"};
    args.insert(args.end(), choices.begin(), choices.end());
    args.insert(args.end(), {"--output", output});
    return runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, workDir);
}

Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A last line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::optional<std::string> missingLineInOrder(const std::string& text,
                                              const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = linesOf(text);
    auto at = lines.begin();
    for (const auto& line : expected) {
        // The search resumes where the last match stood, so order counts: over lines a, b, c,
        // expecting a, c finds both, but c, a returns a.
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) return line;
    }
    return std::nullopt;
}

}  // namespace test
