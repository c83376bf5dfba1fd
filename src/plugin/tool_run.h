#pragma once
#include <qgscoordinatereferencesystem.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/earth_lines.h"
#include "host/output_store.h"
#include "host/skipped_records.h"

class QgsProject;
class QgsVectorLayer;

namespace plugin {

// What a run outside the dialog asks of the tool, in the dialog's terms: the input, the six
// field list entries (a field, "[Shape]" or "[None]"), the record choice, and what the program's
// options ask.
struct ToolChoices {
    QgsVectorLayer* layer = nullptr;
    std::array<std::string, 6> fields;
    bool selectedOnly = false;
    QgsCoordinateReferenceSystem srs;  // a table's; invalid for none
    bool lineZ = false;
    bool geodesic = false;
    bool skipBad = false;
    host::LineType lineType = host::LineType::Straight;
    double maxSegment = 100000;  // metres between a line along the earth's vertices
};

// Where the run writes: the store and the path its chooser returns.
struct ToolOutput {
    std::shared_ptr<const host::IOutputStore> store;
    std::string path;
};

// Told as the run goes.
struct ToolListeners {
    std::function<void(const std::string&)> notice;
    std::function<void(const host::SkippedRecord&)> skipped;
    std::function<void(std::int64_t written, std::int64_t total)> progress;
};

// How a run ended.
struct ToolResult {
    bool completed = false;
    // Why the choices were refused or the run failed, in one line; empty when completed.
    std::string problem;
    std::vector<std::string> reports;           // the error reports, as the error viewer got them
    std::optional<host::SkippedRecord> failed;  // the record that ended the run
    bool failedSkippable = false;
    bool stopped = false;  // a stop request ended it at a record boundary
    std::int64_t written = 0;
    std::int64_t skipped = 0;
};

// "the record with object id 2, field \"X1\", value \"null\"".
std::string recordText(const host::SkippedRecord& record);

// Plays the dialog's user with these choices, on a map that holds the layer alone, through the
// command the component library makes, so that exactly the dialog's rules and run apply. Without
// an output it stops where the user would click "Process" and tells what would keep it disabled
// (a choice the dialog does not offer, or the rule that holds "Process"); with one it runs, every
// question answered as a Processing run means it: the computed fields replace those of the
// input, an existing output is replaced (never a file of the layer or of `project`), and the
// lines are not added to the map by the tool.
ToolResult playDialog(const ToolChoices& choices, QgsProject* project,
                      const std::optional<ToolOutput>& output, const ToolListeners& listeners);

}  // namespace plugin
