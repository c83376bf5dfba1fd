#pragma once
#include <memory>

#include "host/geodesic.h"

namespace host {

// What the program asked of one run beyond the dialog's choices, part of the run's context
// (host/run_context.h) and read by the tool. All off by default: a run without them writes what
// it always wrote.
struct RunOptions {
    bool lineZ = false;  // lines with the two ends' Z (PolyLineZ), when Z is in use
    // When set, a Dist_Geod field: the ends' geodesic distance in metres, by this measure on the
    // output's coordinate system.
    std::shared_ptr<const IGeodesicMeasure> geodesic;
    // A record whose coordinate cannot be read as a number, or that the host refuses before
    // writing any of it, is left out and told (host/skipped_records.h) instead of ending the run.
    bool skipBadRecords = false;
};

// The options of the run in force (host/run_context.h).
const RunOptions& runOptions();

}  // namespace host
