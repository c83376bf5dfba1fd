/*
 * Measures the distance in metres between two points along the ellipsoid of a coordinate system.
 * geodesicMeasure turns the host's reference into an OGR one and builds the measure, whose
 * constructor refuses unsuitable systems and settles the ellipsoid, the factor to degrees and, for
 * projected data, a transformation. Distance then takes each pair through these in a fixed order:
 * to geographic coordinates where needed, to degrees, then to the inverse geodesic problem.
 */
#include "host/gdal/geodesic_measure.h"

#include <geodesic.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "host/gdal/gdal_error.h"
#include "host/gdal/spatial_reference.h"
#include "host/host_error.h"
#include "host/notices.h"

namespace host::gdal {
namespace {

class GeodesicMeasure final : public IGeodesicMeasure {
public:
    GeodesicMeasure(const OGRSpatialReference& srs, const std::string& name) : name_(name) {
        OGRErr rc = OGRERR_NONE;
        const double a = srs.GetSemiMajor(&rc);
        const double inverseFlattening = srs.GetInvFlattening(&rc);
        // Written as a negation so that a NaN axis is refused too.
        if (rc != OGRERR_NONE || !(a > 0))
            raiseHost(err::kHostInvalidArgument,
                      "The coordinate system \"" + name_ + "\" names no ellipsoid");
        // OGR gives a sphere's inverse flattening as 0, which must stay 0 instead of being divided
        // by; 298.257 becomes about 0.0033528.
        geod_init(&geodesic_, a, inverseFlattening == 0 ? 0 : 1 / inverseFlattening);

        std::unique_ptr<OGRSpatialReference> geographic(srs.CloneGeogCS());
        if (!geographic)
            raiseHost(err::kHostInvalidArgument,
                      "The coordinate system \"" + name_ + "\" has no geographic system");
        // The data's axes are in GIS order, longitude first, whatever the system's definition.
        geographic->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        // Radians per unit of the system. Degrees fall within the tolerance and keep the factor at
        // exactly 1, so their coordinates are not disturbed by rounding; grads (pi/200) give 0.9,
        // so 100 grads are measured as 90 degrees.
        const double radians = geographic->GetAngularUnits();
        if (std::abs(radians - std::numbers::pi / 180) > 1e-15)
            toDegrees_ = radians * 180 / std::numbers::pi;
        if (srs.IsProjected()) {
            const GdalMessages messages;
            toGeographic_.reset(OGRCreateCoordinateTransformation(&srs, geographic.get()));
            if (!toGeographic_)
                raiseGdal("The coordinate system \"" + name_ +
                              "\" cannot be taken to its geographic system",
                          messages);
            tell(messages);
        } else if (!srs.IsGeographic()) {
            raiseHost(err::kHostInvalidArgument, "The coordinate system \"" + name_ +
                                                     "\" is neither geographic nor projected");
        }
    }

    double Distance(double x1, double y1, double x2, double y2) const override {
        double lon[2] = {x1, x2}, lat[2] = {y1, y2};
        if (toGeographic_) {
            int ok[2] = {FALSE, FALSE};
            const GdalMessages messages;
            // Both flags are checked besides the result, so that no end that failed to transform
            // enters the measure.
            if (!toGeographic_->Transform(2, lon, lat, nullptr, ok) || !ok[0] || !ok[1]) {
                raiseGdal("Taking the ends (" + number(x1) + " " + number(y1) + ", " + number(x2) +
                              " " + number(y2) + ") of \"" + name_ +
                              "\" to its geographic system failed",
                          messages);
            }
            tell(messages);
        }
        // Needed after a transformation as well, since its results come in the geographic system's
        // own angular unit.
        for (int i = 0; i < 2; ++i) {
            lon[i] *= toDegrees_;
            lat[i] *= toDegrees_;
        }
        double metres = 0;
        // geod_inverse takes latitude before longitude, the reverse of the x, y order used above;
        // the azimuths are not wanted.
        geod_inverse(&geodesic_, lat[0], lon[0], lat[1], lon[1], &metres, nullptr, nullptr);
        return metres;
    }

private:
    void tell(const GdalMessages& messages) const {
        for (const GdalMessage& m : messages.messages())
            notice("the geodesic measure in \"" + name_ + "\": " + m.text);
    }

    // Seventeen significant digits tell any two doubles apart, and the longest such text fits the
    // buffer.
    static std::string number(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }

    std::string name_;
    geod_geodesic geodesic_{};
    double toDegrees_ = 1;
    std::unique_ptr<OGRCoordinateTransformation> toGeographic_;
};

}  // namespace

std::shared_ptr<const IGeodesicMeasure> geodesicMeasure(const Ref<ISpatialReference>& sr) {
    const auto srs = toOgrSpatialReference(sr, "the geodesic measure");
    if (!srs)
        raiseHost(err::kHostInvalidArgument, "The coordinate system is unknown: no ellipsoid");
    return std::make_shared<GeodesicMeasure>(*srs, sr->Name());
}

}  // namespace host::gdal
