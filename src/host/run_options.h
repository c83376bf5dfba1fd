#pragma once
#include <memory>

#include "host/earth_lines.h"
#include "host/geodesic.h"
#include "host/geometry.h"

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
    // When set, each line is drawn by this maker: along the earth, densified (a line type other
    // than straight), or straight with its ends taken into the output's coordinate system.
    std::shared_ptr<const ILineMaker> lines;
    // Where the tool tells the host the lines' ends are, so that it may draw them ahead.
    std::shared_ptr<LineSourceBoard> lineSources;
    // The output's coordinate system when it is not the input's; its lines are drawn into it.
    Ref<ISpatialReference> outputSpatialReference;
};

// Whether the run's lines have a length of their own beside the ends' geodesic distance: rhumb
// lines and great circles do (Dist_Line).
inline bool hasLineLength(const RunOptions& options) {
    return options.lines && (options.lines->Type() == LineType::Rhumb ||
                             options.lines->Type() == LineType::GreatCircle);
}

// The options of the run in force (host/run_context.h).
const RunOptions& runOptions();

}  // namespace host
