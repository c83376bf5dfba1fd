#include "host/stop_request.h"

#include <csignal>

namespace host {
namespace {

// Written by a signal handler, read between records: nothing else is safe to share with one.
volatile std::sig_atomic_t requested = 0;

}  // namespace

void requestStop(int signal) noexcept {
    if (requested == 0) requested = signal;
}

int stopRequested() noexcept { return requested; }

void clearStopRequest() noexcept { requested = 0; }

std::string signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(signal);
    }
}

}  // namespace host
