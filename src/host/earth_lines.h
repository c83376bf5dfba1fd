#pragma once
#include <memory>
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

}  // namespace host
