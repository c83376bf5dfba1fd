// The value rule for a real into a dBASE field, at the edges where a shortcut could go wrong: a
// number goes as it is when some text of the field's width reads back as it; otherwise it is told
// as rounded to the field's decimals (to zero when printf's "%W.Df" text shows no digit but 0)
// where that text fits, and fails where nothing fits. Values step ulp by ulp across each edge, of
// both signs, for the field shapes the tool writes and a few narrow ones. A number stored in place
// into the field that held the last record's follows the same rule to the word.
#include <gtest/gtest.h>
#include <ogr_feature.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/gdal/field_values.h"
#include "host/host_error.h"
#include "host/shapefile/dbf_number.h"

namespace {

using host::Variant;
using host::gdal::FormatLimit;

enum class Expected { Exact, Rounded, RoundedToZero, TooWide };

std::string printed(double v, int decimals) {
    std::vector<char> text(400);
    const int n = std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    return std::string(text.data(), static_cast<std::size_t>(n));
}

// The rule worked out with printf and strtod: the shortest fixed-point text that reads back as the
// value is printf's with the fewest decimals that does.
Expected byPrintf(double v, int width, int decimals) {
    for (int d = 0; d < 340; ++d) {
        const std::string text = printed(v, d);
        if (std::strtod(text.c_str(), nullptr) != v) continue;
        if (text.size() <= static_cast<std::size_t>(width)) return Expected::Exact;
        break;
    }
    const std::string rounded = printed(v, decimals);
    if (rounded.size() > static_cast<std::size_t>(width)) return Expected::TooWide;
    return rounded.find_first_of("123456789") == std::string::npos ? Expected::RoundedToZero
                                                                   : Expected::Rounded;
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

// Both signs of the values next to each edge of a field: the first digit more before the point,
// and a half of the last decimal place.
std::vector<double> edgeValues(int width, int decimals) {
    std::vector<double> edges;
    for (int digits = 0; digits <= width && digits <= 22; ++digits)
        edges.push_back(std::pow(10.0, digits) - 0.5 * std::pow(10.0, -decimals));
    edges.push_back(0.5 * std::pow(10.0, -decimals));
    edges.push_back(std::pow(10.0, -decimals));
    std::vector<double> values;
    for (const double edge : edges) {
        for (const double magnitude : around(edge, 3)) {
            values.push_back(magnitude);
            values.push_back(-magnitude);
        }
    }
    return values;
}

struct Shape {
    int width, decimals;
};
const Shape kShapes[] = {{24, 15}, {25, 6}, {25, 9}, {12, 3}, {5, 2},  {3, 0},
                         {20, 0},  {18, 4}, {2, 0},  {4, 2},  {33, 17}};

// A definition of one real field per shape; reference-counted, the features' references end it.
OGRFeatureDefn* realFields() {
    auto* defn = new OGRFeatureDefn("t");
    for (const Shape& shape : kShapes) {
        OGRFieldDefn f("R", OFTReal);
        f.SetWidth(shape.width);
        f.SetPrecision(shape.decimals);
        defn->AddFieldDefn(&f);
    }
    return defn;
}

TEST(RealRule, ExactWhereTheWidthHoldsItRoundedOrRefusedElseAsPrintfTells) {
    auto* defn = realFields();
    OGRFeature feature(defn);
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        const int width = kShapes[i].width, decimals = kShapes[i].decimals;
        SCOPED_TRACE("width " + std::to_string(width) + ", decimals " + std::to_string(decimals));
        for (const double v : edgeValues(width, decimals)) {
            const Expected want = byPrintf(v, width, decimals);
            char shown[64];
            std::snprintf(shown, sizeof shown, "%.17g", v);
            try {
                const FormatLimit got = host::gdal::writeAttribute(feature, i, Variant(v), true);
                const FormatLimit expected = want == Expected::Rounded ? FormatLimit::Rounded
                                             : want == Expected::RoundedToZero
                                                 ? FormatLimit::RoundedToZero
                                                 : FormatLimit::None;
                EXPECT_NE(want, Expected::TooWide) << shown << " was taken";
                EXPECT_EQ(got, expected) << shown;
                EXPECT_EQ(feature.GetFieldAsDouble(i), v) << shown;
            } catch (const host::HostError& e) {
                EXPECT_EQ(want, Expected::TooWide) << shown << ": " << e.description();
                EXPECT_EQ(e.number(), host::err::kOverflow) << e.description();
            }
        }
    }
}

// The widths chosen for reals of no declared width hold every double of up to 17 significant
// digits from 1e-5 to 1e23 (every float of up to 9 from 0.01 to 1e12), both signs, as it is.
TEST(RealRule, UndeclaredWidthsHoldEveryValueOfTheirRangeAsItIs) {
    auto* defn = new OGRFeatureDefn("t");
    OGRFieldDefn real("R", OFTReal), single("S", OFTReal);
    real.SetWidth(24);
    real.SetPrecision(15);
    single.SetWidth(13);
    single.SetPrecision(6);
    defn->AddFieldDefn(&real);
    defn->AddFieldDefn(&single);
    OGRFeature feature(defn);
    std::mt19937_64 random(20261226);
    std::uniform_int_distribution<std::int64_t> digits17(10000000000000000, 99999999999999999);
    std::uniform_int_distribution<std::int64_t> digits9(100000000, 999999999);
    std::uniform_int_distribution<int> exponent17(-21, 6), exponent9(-10, 3);
    for (int i = 0; i < 20000; ++i) {
        const double sign = i % 2 ? -1 : 1;
        char text[64];
        std::snprintf(text, sizeof text, "%lldE%d", static_cast<long long>(digits17(random)),
                      exponent17(random));
        const double v = sign * std::strtod(text, nullptr);
        std::snprintf(text, sizeof text, "%lldE%d", static_cast<long long>(digits9(random)),
                      exponent9(random));
        const float f = static_cast<float>(sign * std::strtod(text, nullptr));
        EXPECT_EQ(host::gdal::writeAttribute(feature, 0, Variant(v), true), FormatLimit::None) << v;
        EXPECT_EQ(host::gdal::writeAttribute(feature, 1, Variant(f), true), FormatLimit::None) << f;
    }
}

// Powers of two, whose lower neighbour is nearer than the upper: a text the rule calls exact
// reads back as the value for every power of a double's range (and of a float's) and any
// decimals, and the value rule decides as the text does.
TEST(RealRule, PowersOfTwoReadBackAtAnyDecimals) {
    char text[host::gdal::kRealTextRoom];
    for (const bool float32 : {false, true}) {
        const int lowest = float32 ? -149 : -1074, highest = float32 ? 127 : 1023;
        for (int k = lowest; k <= highest; ++k) {
            const double v = std::ldexp(1.0, k);
            for (int decimals = 0; decimals <= 330; decimals += (decimals < 60 ? 1 : 7)) {
                const auto real = host::gdal::dbfRealText(text, v, 0, decimals, float32);
                ASSERT_EQ(host::gdal::dbfRealFit(v, 0, decimals, float32), real.fit)
                    << "2^" << k << ", " << decimals << " decimals";
                if (real.fit != host::gdal::DbfReal::Fit::Exact) continue;
                const std::string shown(text, real.length);
                if (float32) {
                    ASSERT_EQ(std::strtof(shown.c_str(), nullptr), static_cast<float>(v))
                        << "2^" << k << ", " << decimals << " decimals: " << shown;
                } else {
                    ASSERT_EQ(std::strtod(shown.c_str(), nullptr), v)
                        << "2^" << k << ", " << decimals << " decimals: " << shown;
                }
            }
        }
    }
}

// Storing a real in place into a field that holds a number decides as writeAttribute does, value by
// value and word for word, and a value refused leaves the field as it was.
TEST(RealRule, InPlaceDecidesAsWriteAttribute) {
    auto* defn = realFields();
    OGRFeature inPlace(defn), general(defn);
    const double before = 1;  // fits every shape
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        SCOPED_TRACE("width " + std::to_string(kShapes[i].width) + ", decimals " +
                     std::to_string(kShapes[i].decimals));
        const OGRFieldDefn& field = *defn->GetFieldDefn(i);
        for (const bool dbf : {true, false}) {
            for (const double v : edgeValues(kShapes[i].width, kShapes[i].decimals)) {
                char shown[64];
                std::snprintf(shown, sizeof shown, "%.17g", v);
                inPlace.SetField(i, before);
                general.SetField(i, before);
                std::string generalFailure, inPlaceFailure;
                FormatLimit generalLimit = FormatLimit::None;
                std::optional<FormatLimit> inPlaceLimit;
                try {
                    generalLimit = host::gdal::writeAttribute(general, i, Variant(v), dbf);
                } catch (const host::HostError& e) {
                    generalFailure = e.description();
                }
                try {
                    inPlaceLimit = host::gdal::writeInPlace(inPlace, i, field, Variant(v), dbf);
                    ASSERT_TRUE(inPlaceLimit) << shown << " was not taken in place";
                } catch (const host::HostError& e) {
                    inPlaceFailure = e.description();
                }
                EXPECT_EQ(inPlaceFailure, generalFailure) << shown;
                if (inPlaceLimit) {
                    EXPECT_EQ(*inPlaceLimit, generalLimit) << shown;
                }
                EXPECT_EQ(inPlace.GetFieldAsDouble(i), general.GetFieldAsDouble(i)) << shown;
                EXPECT_EQ(inPlace.GetFieldAsDouble(i), generalFailure.empty() ? v : before)
                    << shown;
            }
        }
    }
}

// In place go only a double into a real field and a 32-bit integer into an integer field, of no
// subtype and holding a value, stored as writeAttribute stores them; every other case is left to
// writeAttribute, the field untouched: that may call GDAL, which may speak, in a message scope.
TEST(RealRule, InPlaceTakesOnlyNumbersOfTheFieldsTypeIntoAFieldThatHoldsOne) {
    auto* defn = new OGRFeatureDefn("t");
    OGRFieldDefn real("R", OFTReal), single("S", OFTReal), integer("I", OFTInteger),
        small("I16", OFTInteger), wide("I64", OFTInteger64);
    single.SetSubType(OFSTFloat32);
    small.SetSubType(OFSTInt16);
    for (OGRFieldDefn* f : {&real, &single, &integer, &small, &wide}) defn->AddFieldDefn(f);
    OGRFeature feature(defn), twin(defn);
    enum class Held { Unset, Null, Number };
    struct Case {
        const char* name;
        int field;
        Held held;
        Variant value;
        bool taken;
    };
    const Case cases[] = {
        {"double into a real field", 0, Held::Number, Variant(-2.5), true},
        {"integer into an integer field", 2, Held::Number, Variant(std::int32_t{-2147483647 - 1}),
         true},
        {"largest integer", 2, Held::Number, Variant(std::int32_t{2147483647}), true},
        {"unset field", 0, Held::Unset, Variant(2.5), false},
        {"null field", 0, Held::Null, Variant(2.5), false},
        {"unset integer field", 2, Held::Unset, Variant(std::int32_t{2}), false},
        {"32-bit integer into a real field", 0, Held::Number, Variant(std::int32_t{2}), false},
        {"float", 0, Held::Number, Variant(2.5f), false},
        {"text", 0, Held::Number, Variant("2.5"), false},
        {"null", 0, Held::Number, Variant::null(), false},
        {"single-precision field", 1, Held::Number, Variant(2.5), false},
        {"double into an integer field", 2, Held::Number, Variant(2.5), false},
        {"16-bit field", 3, Held::Number, Variant(std::int32_t{2}), false},
        {"64-bit field", 4, Held::Number, Variant(std::int32_t{2}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (OGRFeature* f : {&feature, &twin}) {
            f->UnsetField(c.field);
            if (c.held == Held::Null) f->SetFieldNull(c.field);
            if (c.held == Held::Number) f->SetField(c.field, 1);
        }
        const auto limit =
            host::gdal::writeInPlace(feature, c.field, *defn->GetFieldDefn(c.field), c.value, true);
        EXPECT_EQ(limit.has_value(), c.taken);
        if (c.taken) {
            EXPECT_EQ(host::gdal::writeAttribute(twin, c.field, c.value, true), *limit);
            EXPECT_TRUE(feature.IsFieldSetAndNotNull(c.field));
            EXPECT_EQ(host::gdal::readAttribute(feature, c.field),
                      host::gdal::readAttribute(twin, c.field));
            continue;
        }
        EXPECT_EQ(feature.IsFieldSet(c.field), c.held != Held::Unset);
        EXPECT_EQ(feature.IsFieldNull(c.field), c.held == Held::Null);
        if (c.held == Held::Number) {
            EXPECT_EQ(feature.GetFieldAsInteger(c.field), 1);
        }
    }
}

}  // namespace
