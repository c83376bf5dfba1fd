#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/geometry.h"

namespace host {

// How a line joins its two ends: as a straight segment in the coordinate system's own units, or
// along the earth, densified into a polyline.
enum class LineType { Straight, Geodesic, GreatCircle, Rhumb };

// The type a name on the command line or in a map document stands for ("straight", "geodesic",
// "great-circle", "rhumb"); nothing for any other text.
std::optional<LineType> lineTypeNamed(const std::string& name);
const char* lineTypeName(LineType type);
// The names, in the words of a message: "straight, geodesic, great-circle or rhumb".
std::string lineTypeChoices();

// A line drawn on the earth: its vertices in the output's coordinate system and its own length.
struct EarthLine {
    LineParts parts;
    double length = 0;  // along the line, in metres; 0 for a straight line
};

// Draws the lines of a run from the input's coordinate system into the output's: a host makes it
// for the run's options. One maker is used by one thread at a time; Copy gives another thread its
// own.
class ILineMaker {
public:
    virtual ~ILineMaker() = default;
    virtual LineType Type() const = 0;
    // Whether a line may come in more than one part (it is cut at the antimeridian).
    virtual bool MayPart() const = 0;
    // Draws the line from `from` to `to` (x, y in GIS order, z) into `line`, reusing its storage.
    // Throws HostError for an end that cannot be taken to the geographic or output system, or a
    // coordinate that is no finite number.
    virtual void Draw(const Point& from, const Point& to, EarthLine& line) const = 0;
    virtual std::unique_ptr<ILineMaker> Copy() const = 0;
};

// Where a run's records hold the ends of their lines, as the tool reads them: for From X, From Y,
// From Z, To X, To Y and To Z a field position in the record's field list, kPointShape for the
// record's point, or -1 for none (Z not in use: both ends at 0). A host may draw the lines ahead
// of the tool from it, on threads of its own.
struct LineSources {
    static constexpr int kPointShape = -2;
    std::array<int, 6> fields{-1, -1, -1, -1, -1, -1};
};

// The sources the tool tells once it knows them, read by the host's readers on any thread.
class LineSourceBoard {
public:
    void publish(const LineSources& sources) {
        const std::lock_guard lock(mutex_);
        sources_ = std::make_shared<const LineSources>(sources);
    }
    std::shared_ptr<const LineSources> published() const {
        const std::lock_guard lock(mutex_);
        return sources_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const LineSources> sources_;
};

// A record whose line a host drew ahead: it hands the line over when it was drawn from exactly
// these ends (the tool's reading of them decides), swapping it into `line`.
class ILineDrawnAhead {
public:
    virtual ~ILineDrawnAhead() = default;
    virtual bool TakeLineDrawnAhead(const Point& from, const Point& to, EarthLine& line) = 0;
};

}  // namespace host
