/*
 * Holds one process-wide set of options, at defaults until SetRunOptions replaces it whole.
 */
#include "host/run_options.h"

namespace host {
namespace {
RunOptions& current() {
    static RunOptions o;
    return o;
}
}  // namespace

const RunOptions& runOptions() { return current(); }

void SetRunOptions(const RunOptions& options) { current() = options; }

}  // namespace host
