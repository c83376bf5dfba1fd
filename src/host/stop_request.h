#pragma once
#include <cstdint>
#include <string>

namespace host {

// The classic run-time error "User interrupt occurred": what a run stopped on request fails with.
inline constexpr std::int32_t kUserInterrupt = 18;

// Asks the run to end at the next record boundary, from a signal handler (async-signal-safe):
// the insert cursor completes the files it writes and fails with kUserInterrupt before its next
// insert. The first request is kept.
void requestStop(int signal) noexcept;
// The signal that asked the run to stop; 0 when none did.
int stopRequested() noexcept;
// Forgets a request (tests, or a host that runs again).
void clearStopRequest() noexcept;

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N" for the others.
std::string signalName(int signal);

}  // namespace host
