/*
 * Draws lines between pairs of points, straight or along the ellipsoid, and writes them in the
 * source's coordinate system or a target's. earthLineMaker checks both systems once and stores
 * what follows from them in a Systems that a maker and its copies share read-only, while each
 * maker builds its own transformations. Draw takes the ends to geographic degrees, sets the path,
 * places vertices along it and writes them by one of three outputs, chosen beforehand. A straight
 * line skips all of that and moves its two ends. The shared systems need their axis order set
 * before a maker is built from them.
 */
#include "host/gdal/earth_line_maker.h"

#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "host/gdal/gdal_error.h"
#include "host/gdal/line_paths.h"
#include "host/gdal/spatial_reference.h"
#include "host/host_error.h"
#include "host/notices.h"

namespace host::gdal {
namespace {

using TransformPtr = std::unique_ptr<OGRCoordinateTransformation>;

// Seventeen significant digits tell any two doubles apart, so a message shows the very coordinate
// given; the longest such text, with sign and exponent, is 24 characters and fits the buffer.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Degrees per unit of a geographic system's angles.
double degreesPerUnit(const OGRSpatialReference& geographic) {
    const double radians = geographic.GetAngularUnits();
    // A system's degree may be a rounded number of radians, so a near match counts as exactly 1
    // and the callers' test for 1 skips the scaling. For grads, pi / 200 radians, the result is
    // 0.9.
    if (std::abs(radians - std::numbers::pi / 180) <= 1e-15) return 1;
    return radians * 180 / std::numbers::pi;
}

// What every copy of a maker shares: the systems and what follows from them.
struct Systems {
    // Set by earthLineMaker before the first maker exists and read-only from then on, which is
    // what lets copies share one object.
    LineType type;
    double maxSegment;
    std::string sourceName, targetName;
    std::unique_ptr<OGRSpatialReference> source, geographic, target;  // target: null for source
    // Semi-major axis and flattening of the source's ellipsoid; a flattening of 0 is a sphere.
    double a = 0, f = 0;
    double sourceDegrees = 1;  // degrees per unit of the source's geographic system
    double targetDegrees = 1;  // of the target, where it is geographic
    bool sourceProjected = false;
    // Where the lines are written: in the geographic system they are computed on, in another
    // geographic system, or in a projected one.
    enum class Output { Computed, OtherGeographic, Projected } output = Output::Computed;
};

// Both systems must already have their axis mapping set, since the transformation keeps its own
// copies of them. A pair that cannot be transformed raises an error that starts with `what`.
TransformPtr transformation(const OGRSpatialReference& from, const OGRSpatialReference& to,
                            const std::string& what) {
    const GdalMessages messages;
    TransformPtr t(OGRCreateCoordinateTransformation(&from, &to));
    if (!t) raiseGdal(what, messages);
    return t;
}

class EarthLineMaker final : public ILineMaker {
public:
    // path_ is built for a straight line too, though Draw returns before using it, so it is given
    // Geodesic then. The systems are read through the member because the parameter has been moved
    // from.
    explicit EarthLineMaker(std::shared_ptr<const Systems> systems, bool tells = true)
        : systems_(std::move(systems)),
          tells_(tells),
          path_(systems_->type == LineType::Straight ? LineType::Geodesic : systems_->type,
                systems_->a, systems_->f) {
        const Systems& s = *systems_;
        const std::string from = "the coordinate system \"" + s.sourceName + "\"";
        // One transformation at most: with no target the ends are written as they came and direct_
        // stays null, which drawStraight tests.
        if (s.type == LineType::Straight) {
            if (s.target)
                direct_ =
                    transformation(*s.source, *s.target,
                                   from + " cannot be transformed into \"" + s.targetName + "\"");
            return;
        }
        // A geographic source leaves this null, and Draw then takes the ends as angles already.
        if (s.sourceProjected)
            toGeographic_ = transformation(*s.source, *s.geographic,
                                           from + " cannot be taken to its geographic system");
        // With no target but a projected source, the way back leads into the source itself. For
        // Computed the pointer stays null and is not used.
        if (s.output != Systems::Output::Computed) {
            const OGRSpatialReference& into = s.target ? *s.target : *s.source;
            const std::string& name = s.target ? s.targetName : s.sourceName;
            fromGeographic_ = transformation(*s.geographic, into,
                                             "the geographic system of " + from +
                                                 " cannot be transformed into \"" + name + "\"");
        }
    }

    LineType Type() const override { return systems_->type; }
    // Cuts at the antimeridian are made for the two geographic outputs; a projected or straight
    // line stays in one piece.
    bool MayPart() const override {
        return systems_->type != LineType::Straight &&
               systems_->output != Systems::Output::Projected;
    }

    // The copy shares the systems but creates its own transformations and working storage, so it
    // can run on another thread. It is made with tells_ false: a message from PROJ then fails the
    // drawing instead of becoming a notice.
    std::unique_ptr<ILineMaker> Copy() const override {
        return std::make_unique<EarthLineMaker>(systems_, false);
    }

    void Draw(const Point& from, const Point& to, EarthLine& line) const override {
        // Tested before any computing because a NaN would slip through the latitude check below:
        // each comparison with NaN is false.
        for (const double v : {from.X(), from.Y(), to.X(), to.Y()}) {
            if (!std::isfinite(v))
                raiseHost(err::kHostInvalidArgument, "A line cannot join (" + number(from.X()) +
                                                         " " + number(from.Y()) + ") to (" +
                                                         number(to.X()) + " " + number(to.Y()) +
                                                         "): a coordinate is no finite number");
        }
        // The caller's line may hold an earlier result. A straight line leaves the length at 0.
        line.parts.clear();
        line.length = 0;
        if (systems_->type == LineType::Straight) return drawStraight(from, to, line);

        // Index 0 is the start and 1 the end. x is the longitude because the systems use the
        // traditional axis order.
        double lon[2] = {from.X(), to.X()}, lat[2] = {from.Y(), to.Y()};
        if (toGeographic_) transform(*toGeographic_, 2, lon, lat, "its geographic system");
        for (int i = 0; i < 2; ++i) {
            // The angles are in the geographic system's unit whether they came from a projected
            // source or were given, so one factor serves both. At 0.9 degrees per unit, a latitude
            // of 50 becomes 45.
            lon[i] *= systems_->sourceDegrees;
            lat[i] *= systems_->sourceDegrees;
            if (std::abs(lat[i]) > 90)
                raiseHost(err::kHostInvalidArgument,
                          "A line on the earth cannot reach latitude " + number(lat[i]) +
                              " degrees: it is beyond a pole (" + shownEnds(from, to) + ")");
        }
        // The path must be set before its length is taken and vertices are placed, and line.length
        // must be filled before zAt is called, which reads it by reference.
        path_.set(lon[0], lat[0], lon[1], lat[1]);
        line.length = path_.length();
        densify(path_, systems_->maxSegment, from.Z(), to.Z(), vertices_);
        // Height runs linearly with the distance along the line: from 10 to 30 over 1000 metres,
        // the point at 250 gets 10 + 20 * 0.25 = 15. A line of no length takes the start's height,
        // which avoids a division by zero.
        const auto zAt = [&](double s) {
            return line.length > 0 ? from.Z() + (to.Z() - from.Z()) * (s / line.length) : from.Z();
        };

        switch (systems_->output) {
            case Systems::Output::Computed: {
                // The split gets the path as a function of distance, so a cut point can be
                // computed on the curve itself and not between two vertices.
                splitAtAntimeridian(
                    vertices_, [&](double s, double& x, double& y) { path_.at(s, x, y); }, zAt,
                    line.parts);
                // A target that leads here is the same system as the source's geographic one, so
                // the source's factor holds for it as well. Scaling comes after the split, which
                // works in degrees.
                const double perUnit = systems_->sourceDegrees;
                if (perUnit != 1) {
                    for (LineVertex& v : line.parts.vertices) {
                        v.x /= perUnit;
                        v.y /= perUnit;
                    }
                }
                // The ends are the ends as given, where the line leaves them in place.
                keepEnd(line.parts.vertices.front(), from, 1e-9 / perUnit);
                // The tolerance is 1e-9 degrees expressed in the output's unit.
                keepEnd(line.parts.vertices.back(), to, 1e-9 / perUnit);
                return;
            }
            case Systems::Output::Projected: {
                auto& v = line.parts.vertices;
                v.resize(vertices_.size());
                xs_.resize(v.size());
                ys_.resize(v.size());
                for (std::size_t k = 0; k < v.size(); ++k) {
                    xs_[k] = vertices_[k].x;
                    ys_[k] = vertices_[k].y;
                }
                transform(*fromGeographic_, xs_.size(), xs_.data(), ys_.data(),
                          "the output's coordinate system");
                // Only x and y went through the transformation; the heights are those set when the
                // vertices were placed.
                for (std::size_t k = 0; k < v.size(); ++k) v[k] = {xs_[k], ys_[k], vertices_[k].z};
                if (!systems_->target) {
                    // Back in the source's system: its ends as given, not as they came back.
                    v.front() = {from.X(), from.Y(), from.Z()};
                    v.back() = {to.X(), to.Y(), to.Z()};
                }
                return;
            }
            // vertices_ is rewritten in there, which is fine because the next Draw fills it anew.
            case Systems::Output::OtherGeographic:
                drawInOtherGeographic(line, zAt);
                return;
        }
    }

private:
    static std::string shownEnds(const Point& from, const Point& to) {
        return "from " + number(from.X()) + " " + number(from.Y()) + " to " + number(to.X()) + " " +
               number(to.Y());
    }

    // Puts the given coordinates back where computing moved them by no more than `within` on both
    // axes. An end that lies elsewhere, such as one given in projected metres for a geographic
    // output, stays as computed.
    static void keepEnd(LineVertex& v, const Point& given, double within) {
        if (std::abs(v.x - given.X()) <= within && std::abs(v.y - given.Y()) <= within) {
            v.x = given.X();
            v.y = given.Y();
        }
    }

    void drawStraight(const Point& from, const Point& to, EarthLine& line) const {
        double x[2] = {from.X(), to.X()}, y[2] = {from.Y(), to.Y()};
        if (direct_) transform(*direct_, 2, x, y, "\"" + systems_->targetName + "\"");
        // Heights pass through unchanged, as the transformation is given x and y alone.
        line.parts.vertices = {{x[0], y[0], from.Z()}, {x[1], y[1], to.Z()}};
    }

    // Into a geographic system other than the one the line is computed on: each vertex taken
    // there, the longitudes unrolled again, and the cut points found on the path as it lies
    // there.
    template <class ZAt>
    void drawInOtherGeographic(EarthLine& line, const ZAt& zAt) const {
        const double perUnit = systems_->targetDegrees;
        const std::size_t n = vertices_.size();
        xs_.resize(n);
        ys_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            xs_[k] = vertices_[k].x;
            ys_[k] = vertices_[k].y;
        }
        const std::string into = "\"" + systems_->targetName + "\"";
        transform(*fromGeographic_, n, xs_.data(), ys_.data(), into);
        for (std::size_t k = 0; k < n; ++k) {
            double x = xs_[k] * perUnit;
            // Adds whole turns until the longitude is within 180 degrees of the vertex before,
            // which has already been unrolled. After 179.5, a transformed -179.8 gives round(359.3
            // / 360) = 1 and becomes 180.2, so the crossing shows as a step of 0.7 and not of
            // 359.3.
            if (k > 0) x += 360 * std::round((vertices_[k - 1].x - x) / 360);
            vertices_[k].x = x;
            vertices_[k].y = ys_[k] * perUnit;
        }
        const auto at = [&](double s, double& x, double& y) {
            double lon = 0, lat = 0;
            path_.at(s, lon, lat);
            transform(*fromGeographic_, 1, &lon, &lat, into);
            // Unrolled as the vertex before the stretch is.
            const auto after =
                std::upper_bound(vertices_.begin(), vertices_.end(), s,
                                 [](double d, const PathVertex& v) { return d < v.s; });
            // Needs vertices_ in ascending distance. With vertices at 0, 100 and 200, a distance
            // of 150 finds the one at 200 and takes the longitude of the one at 100; a distance
            // before the first vertex takes the first.
            const double near = after == vertices_.begin() ? vertices_.front().x : (after - 1)->x;
            x = lon * perUnit;
            x += 360 * std::round((near - x) / 360);
            y = lat * perUnit;
        };
        // Must follow the loop that unrolls the vertices, because both the split and `at` read
        // them in the target's degrees. Distances are still those along the original path, so zAt
        // holds unchanged.
        splitAtAntimeridian(vertices_, at, zAt, line.parts);
        if (perUnit != 1) {
            for (LineVertex& v : line.parts.vertices) {
                v.x /= perUnit;
                v.y /= perUnit;
            }
        }
    }

    void transform(OGRCoordinateTransformation& t, std::size_t n, double* x, double* y,
                   const std::string& into) const {
        // One flag per vertex, reset for each call, as the storage is reused.
        oks_.assign(n, FALSE);
        const GdalMessages messages;
        const bool done = t.Transform(n, x, y, nullptr, oks_.data()) != 0;
        const bool all = std::all_of(oks_.begin(), oks_.end(), [](int ok) { return ok != 0; });
        // The overall result and the single flags are both tested, so one vertex that cannot be
        // transformed refuses the whole line.
        if (!done || !all) {
            raiseGdal("Taking a line's vertices of \"" + systems_->sourceName + "\" into " + into +
                          " failed",
                      messages);
        }
        // Going on from here, the transformation succeeded but something was said about it, which
        // must not be lost.
        if (messages.messages().empty()) return;
        // On a thread of its own a maker tells nothing: the line is drawn again where it can.
        if (!tells_) raiseHost(err::kHostFailure, "PROJ spoke while a line was drawn");
        for (const GdalMessage& m : messages.messages())
            notice("the lines from \"" + systems_->sourceName + "\": " + m.text);
    }

    // Must stay declared ahead of path_, whose initialiser reads it.
    std::shared_ptr<const Systems> systems_;
    bool tells_;
    TransformPtr toGeographic_, fromGeographic_, direct_;
    // A maker's own working storage, used by one thread at a time.
    mutable EarthPath path_;
    mutable std::vector<PathVertex> vertices_;
    mutable std::vector<double> xs_, ys_;
    mutable std::vector<int> oks_;
};

}  // namespace

// Everything that can be refused about the systems alone is refused here, before a maker exists; a
// pair with no transformation fails later, in the maker's constructor.
std::shared_ptr<const ILineMaker> earthLineMaker(LineType type, double maxSegment,
                                                 const Ref<ISpatialReference>& source,
                                                 const Ref<ISpatialReference>& target) {
    // What PROJ says of a system it finds no ellipsoid in is said again below, in our words.
    const GdalMessages messages;
    auto s = std::make_shared<Systems>();
    s->type = type;
    s->maxSegment = maxSegment;
    s->source = toOgrSpatialReference(source, "the lines");
    if (!s->source)
        raiseHost(err::kHostInvalidArgument, "The coordinate system is unknown: no ellipsoid");
    s->sourceName = source->Name();
    if (target) {
        s->target = toOgrSpatialReference(target, "the lines' output");
        if (!s->target)
            raiseHost(err::kHostInvalidArgument, "The output's coordinate system is unknown");
        s->targetName = target->Name();
        // Makes x the longitude or easting whatever order the authority defines; EPSG:4326, for
        // one, lists latitude first. Without it Draw would swap the axes.
        s->target->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    s->source->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::string name = "The coordinate system \"" + s->sourceName + "\"";
    OGRErr rc = OGRERR_NONE;
    s->a = s->source->GetSemiMajor(&rc);
    const double inverseFlattening = s->source->GetInvFlattening(&rc);
    if (rc != OGRERR_NONE || !(s->a > 0))
        raiseHost(err::kHostInvalidArgument, name + " names no ellipsoid");
    // An inverse flattening of 0 denotes a sphere and would divide by zero. For 298.257223563 the
    // flattening is about 0.0033528.
    s->f = inverseFlattening == 0 ? 0 : 1 / inverseFlattening;
    // For a projected system this is the geographic system beneath it, for a geographic one a copy
    // of itself.
    s->geographic.reset(s->source->CloneGeogCS());
    if (!s->geographic) raiseHost(err::kHostInvalidArgument, name + " has no geographic system");
    // Set on the clone too, since Draw reads its first axis as longitude.
    s->geographic->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    s->sourceDegrees = degreesPerUnit(*s->geographic);
    s->sourceProjected = s->source->IsProjected() != 0;
    // Geocentric and local systems, among others, end here: they have no longitudes and latitudes
    // to compute on, nor a projection to undo.
    if (!s->sourceProjected && !s->source->IsGeographic())
        raiseHost(err::kHostInvalidArgument, name + " is neither geographic nor projected");

    // Without a target the lines return to the source's system, so a projected source then gives
    // projected output.
    const OGRSpatialReference& out = s->target ? *s->target : *s->source;
    if (out.IsProjected()) {
        s->output = Systems::Output::Projected;
    } else if (!out.IsGeographic()) {
        // Reached with a target only, because the source has passed the same test above;
        // targetName is therefore set.
        raiseHost(err::kHostInvalidArgument, "The output's coordinate system \"" + s->targetName +
                                                 "\" is neither geographic nor projected");
    } else if (s->target && !s->target->IsSame(s->geographic.get())) {
        // A geographic target equal to the computing system keeps Computed and needs no
        // transformation. One that differs, for instance in its datum, is transformed vertex by
        // vertex.
        s->output = Systems::Output::OtherGeographic;
        s->targetDegrees = degreesPerUnit(*s->target);
    }
    // This first maker has tells_ true, so what PROJ says while it draws is passed on as notices.
    return std::make_shared<EarthLineMaker>(std::move(s));
}

Ref<ISpatialReference> spatialReferenceNamed(const std::string& text) {
    // The text goes on as a C string, which would end at a NUL and name something else.
    requireNoNul(text, "coordinate system");
    GdalMessages messages;
    OGRSpatialReference srs;
    CPLErrorReset();
    // These options keep OGR from opening a file or a network address that the text might name.
    const OGRErr rc = srs.SetFromUserInput(
        text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
    // A text that is read without an error but yields no definition counts as unreadable too.
    if (rc != OGRERR_NONE || srs.IsEmpty()) {
        const std::string why = messages.lastFailure();
        throw HostError(
            err::kInvalidArgument, "Quorvane.Host",
            "OGR cannot read \"" + text + "\" as a coordinate system: " +
                (why.empty() ? "it is no authority code, WKT or PROJ string OGR knows" : why));
    }
    return toHostSpatialReference(&srs);
}

}  // namespace host::gdal
