#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/earth_lines.h"
#include "host/fields.h"
#include "host/geodesic.h"
#include "host/geometry.h"
#include "host/host_error.h"
#include "host/rows.h"
#include "host/skipped_records.h"

namespace linegen {

// Which rules the record-to-line step follows: a standalone table's or a point layer's.
enum class InputKind { Table, Points };

// The six coordinate choices (From X, From Y, From Z, To X, To Y, To Z) as the field lists show
// them: a field name, "[Shape]" or "[None]".
struct CoordinateChoices {
    std::array<std::string, 6> text;
    bool zInUse = false;
};

inline constexpr const char* kShapeChoice = "[Shape]";
inline constexpr const char* kNoneChoice = "[None]";

// The name map: one "input name,output name" text per copied input field, in input order. Output
// names hold no comma, so an entry splits at its last comma and an input name may hold commas.
using FieldNameMap = std::vector<std::string>;

// An entry split into its input and output name; nothing when it holds no comma.
std::optional<std::pair<std::string, std::string>> splitEntry(const std::string& entry);

// Turns one input record into one line feature: copies the attributes the name map lists, builds
// the line between the two coordinates, computes Dist_2D (and Dist_3D when Z is in use), writes the
// coordinate fields and inserts the buffer.
//
// Every name lookup is made once, when the step is set up for a run, since the field collections
// do not change during a run; a lookup that finds nothing fails at the first record that needs it,
// exactly as a lookup per record would.
class RecordToLine {
public:
    // `inputFields`: the input's fields (for a table the fields its rows report, for a point
    // layer its feature class's); `outputFields`: the output feature class's.
    RecordToLine(InputKind kind, const host::Ref<host::IFields>& inputFields,
                 const host::Ref<host::IFields>& outputFields, const CoordinateChoices& choices,
                 const FieldNameMap& nameMap);

    // Fails with the host error of the failing read, conversion or write; its description names
    // the record's object id, and the record is told as failed (host::recordFailed) first. When
    // the run leaves bad records out (host::RunOptions), a record that fails before anything of
    // it is written is told as skipped instead.
    void write(const host::Ref<host::IRow>& record, const host::Ref<host::IFeatureBuffer>& buffer,
               const host::Ref<host::IFeatureCursor>& insertCursor) const;

private:
    struct Copy {
        std::int32_t from, to;
        std::string name;  // the input field's
    };
    // A coordinate source: the point geometry, or an input field position (-1 if none).
    struct Source {
        bool shape = false;
        std::int32_t field = -1;
        std::string name;  // the choice
    };
    // The step a record is at, so that a failure can tell the field and value it failed on.
    struct Step {
        enum Kind { Copying, Reading, Computing, Inserting } kind = Copying;
        std::size_t index = 0;  // of copies_ when copying, of sources_ when reading
    };
    struct Outputs {
        std::int32_t dist2d, fromX, fromY, toX, toY, dist3d = -1, fromZ = -1, toZ = -1,
                                                     distGeod = -1, distLine = -1;
    };

    void writeRecord(const host::Ref<host::IRow>& record,
                     const host::Ref<host::IFeatureBuffer>& buffer,
                     const host::Ref<host::IFeatureCursor>& insertCursor, Step& at) const;
    // Whether a failure at `at` leaves the output as it was before the record.
    static bool skippable(const host::HostError& e, const Step& at);
    // The record, field and value a failure at `at` came at, and why.
    host::SkippedRecord described(const host::Ref<host::IRow>& record, const host::HostError& e,
                                  const Step& at) const;

    InputKind kind_;
    bool zInUse_;
    bool hasShapeField_ = false;  // points: the input has a field named exactly "Shape"
    std::vector<Copy> copies_;
    std::array<Source, 6> sources_;
    Outputs out_{};
    std::shared_ptr<const host::IGeodesicMeasure> geodesic_;  // when the run asks for Dist_Geod
    std::shared_ptr<const host::ILineMaker> lines_;           // when the run draws lines of its own
    // The line handed to the buffer, drawn into again once the buffer has let it go.
    mutable std::shared_ptr<host::PartedLine> drawn_;
    mutable host::EarthLine earthLine_;
};

}  // namespace linegen
