// The quorvane program: argument parsing and the catch ladder; the engine is in quorvane_app.
#include <cpl_error.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/gui_session.h"
#include "app/map_document.h"
#include "app/session.h"
#include "host/connection_text.h"
#include "host/host_error.h"
#include "host/shown_text.h"
#include "host/stop_request.h"

namespace {

// Holds a closed standard stream with /dev/null, so that no file the run opens gets its number
// and receives the transcript. Whether the stream was closed.
bool reserveClosed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null != -1 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
    return true;
}

// A transcript that did not reach standard output (a full disk, a closed pipe) fails the run.
int withOutputWritten(int status) {
    std::cout.flush();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout) return status;
    const int error = errno;
    std::cerr << "quorvane: cannot write to standard output: " << std::strerror(error) << "\n";
    return app::kFailureReported;
}

// GDAL prints on standard error what it says outside the host's calls, and a source's
// connection string may be in it.
void CPL_STDCALL toStandardErrorWithoutPassword(CPLErr kind, CPLErrorNum number, const char* text) {
    CPLDefaultErrorHandler(kind, number, host::withoutPassword(text ? text : "").c_str());
}

void onStopSignal(int signal) { host::requestStop(signal); }

// SIGINT, SIGTERM and SIGHUP (the terminal closed) end a run at the next record boundary with its
// files complete; a second one ends the program at once (the chosen name then holds nothing, and
// the next run into that folder removes the private folder left). A signal the caller ignores
// stays ignored.
void stopAtRecordBoundaryOn(int signal) {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    struct sigaction before {};
    if (::sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN)
        ::sigaction(signal, &before, nullptr);
}

// A run a signal stopped ends with 128 plus the signal's number, as the shell reports it.
int withStopRequest(int status) {
    const int signal = host::stopRequested();
    if (signal == 0) return status;
    if (status != app::kFailureReported)  // else the report has told it
        std::cerr << "quorvane: interrupted by " << host::signalName(signal) << "\n";
    return 128 + signal;
}

// One message on standard error; a name or path from a file in it is shown printable. A usage
// error keeps the line ends of the usage text it holds.
void say(const std::string& line, std::string_view keep = {}) {
    std::cerr << "quorvane: " << host::shownLine(line, keep) << "\n";
}

int dispatch(const std::vector<std::string>& args) {
    try {
        const app::Invocation inv = app::parseCommandLine(args);
        switch (inv.verb) {
            case app::Invocation::Verb::Help:
                std::cout << app::usageText();
                return app::kCompleted;
            case app::Invocation::Verb::RunHelp:
                std::cout << app::runUsageText();
                return app::kCompleted;
            case app::Invocation::Verb::Introduction:
                std::cout << app::introductionText();
                return app::kCompleted;
            case app::Invocation::Verb::Version:
                std::cout << "quorvane " QUORVANE_VERSION "\n";
                return app::kCompleted;
            case app::Invocation::Verb::Gui:
                return app::runGui(inv.map, std::cerr);
            default:
                if (inv.verb == app::Invocation::Verb::Run) {
                    stopAtRecordBoundaryOn(SIGINT);
                    stopAtRecordBoundaryOn(SIGTERM);
                    stopAtRecordBoundaryOn(SIGHUP);
                }
                return app::runInvocation(inv, std::cout, std::cerr);
        }
    } catch (const app::UsageError& e) {
        say(e.what(), "\n");
        return app::kBadUsage;
    } catch (const app::DocumentError& e) {
        say(e.what());
        return app::kBadUsage;
    } catch (const host::HostError& e) {
        say(e.description() + " (" + std::to_string(e.number()) + ")");
        return app::kBadUsage;
    } catch (const std::exception& e) {
        say(e.what());
        return app::kFailureReported;
    } catch (...) {
        // A failure of no known kind still ends with a status, never with terminate().
        std::cerr << "quorvane: an unexpected failure of unknown kind\n";
        return app::kFailureReported;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    reserveClosed(STDIN_FILENO);
    reserveClosed(STDERR_FILENO);
    if (reserveClosed(STDOUT_FILENO)) {
        std::cerr << "quorvane: standard output is closed; nothing was done\n";
        return app::kFailureReported;
    }
    // Past a file size limit (ulimit -f) a write then fails with EFBIG, which the writer reports
    // as that limit, instead of the signal ending the program with its files half written.
    std::signal(SIGXFSZ, SIG_IGN);
    int status = 0;
    {
        // Sources and what GDAL says of them reach both streams; a password in them never does.
        host::PasswordFreeStream out(std::cout);
        host::PasswordFreeStream err(std::cerr);
        CPLSetErrorHandler(toStandardErrorWithoutPassword);
        status = dispatch(args);
    }
    return withStopRequest(withOutputWritten(status));
}
