// The value rule for a real into a dBASE field, at the edges where a shortcut could go wrong: a
// number fails when printf's "%W.Df" text of it is wider than the field, and one other than 0 is
// told as rounded to zero when that text shows no digit but 0. Values step ulp by ulp across each
// edge, of both signs, for the field shapes the tool writes and a few narrow ones.
#include <gtest/gtest.h>
#include <ogr_feature.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/gdal/field_values.h"
#include "host/host_error.h"

namespace {

using host::Variant;
using host::gdal::FormatLimit;

struct Expected {
    bool fits;
    bool roundedToZero;
};

// What the driver's printf makes of the value.
Expected byPrintf(double v, int width, int decimals) {
    std::vector<char> text(400);
    const int n = std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    const std::string s(text.data(), static_cast<std::size_t>(n));
    return {n <= width, v != 0 && s.find_first_of("123456789") == std::string::npos};
}

// The values next to `edge`, `steps` ulps each way.
std::vector<double> around(double edge, int steps) {
    std::vector<double> values{edge};
    double up = edge, down = edge;
    for (int i = 0; i < steps; ++i) {
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, -HUGE_VAL);
        values.push_back(up);
        values.push_back(down);
    }
    return values;
}

TEST(RealRule, FitAndRoundingToZeroAgreeWithPrintfAtEveryEdge) {
    struct Shape {
        int width, decimals;
    };
    const Shape shapes[] = {{24, 15}, {25, 6}, {25, 9}, {12, 3}, {5, 2},  {3, 0},
                            {20, 0},  {18, 4}, {2, 0},  {4, 2},  {33, 17}};
    // Reference-counted: the feature's reference ends it.
    auto* defn = new OGRFeatureDefn("t");
    for (const Shape& shape : shapes) {
        OGRFieldDefn f("R", OFTReal);
        f.SetWidth(shape.width);
        f.SetPrecision(shape.decimals);
        defn->AddFieldDefn(&f);
    }
    OGRFeature feature(defn);
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        const int width = shapes[i].width, decimals = shapes[i].decimals;
        SCOPED_TRACE("width " + std::to_string(width) + ", decimals " + std::to_string(decimals));
        std::vector<double> edges;
        // The first digit more before the point, and a half of the last decimal place.
        for (int digits = 0; digits <= width && digits <= 22; ++digits)
            edges.push_back(std::pow(10.0, digits) - 0.5 * std::pow(10.0, -decimals));
        edges.push_back(0.5 * std::pow(10.0, -decimals));
        edges.push_back(std::pow(10.0, -decimals));
        for (const double edge : edges) {
            for (const double magnitude : around(edge, 3)) {
                for (const double v : {magnitude, -magnitude}) {
                    const Expected want = byPrintf(v, width, decimals);
                    char shown[64];
                    std::snprintf(shown, sizeof shown, "%.17g", v);
                    try {
                        const FormatLimit got =
                            host::gdal::writeAttribute(feature, i, Variant(v), true);
                        EXPECT_TRUE(want.fits) << shown << " was taken";
                        EXPECT_EQ(got == FormatLimit::RoundedToZero, want.roundedToZero) << shown;
                        EXPECT_EQ(feature.GetFieldAsDouble(i), v) << shown;
                    } catch (const host::HostError& e) {
                        EXPECT_FALSE(want.fits) << shown << ": " << e.description();
                        EXPECT_EQ(e.number(), host::err::kOverflow) << e.description();
                    }
                }
            }
        }
    }
}

}  // namespace
