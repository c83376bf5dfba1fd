// The fixed-point text of a real, which every number of a .dbf goes through: printf's "%.*f" to
// the character, for doubles of every magnitude and form and every count of decimals the writer
// asks for.
#include "host/shapefile/dbf_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printed(double v, int decimals) {
    std::string text(1200, '\0');
    const int n = std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string fixed(double v, int decimals) {
    char text[host::gdal::kRealTextRoom];
    return std::string(text, host::gdal::fixedText(text, v, decimals));
}

TEST(FixedText, WritesWhatPrintfWrites) {
    std::mt19937_64 random(20261226);
    std::uniform_int_distribution<int> decimalsOf(0, 20);
    std::uniform_int_distribution<int> digitsOf(1, 17), exponentOf(-20, 20);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto check = [](double v, int decimals) {
        ASSERT_EQ(fixed(v, decimals), printed(v, decimals))
            << "%." << decimals << "f of " << printed(v, 30);
    };
    for (int i = 0; i < 400000; ++i) {
        const int decimals = decimalsOf(random);
        // Any bits at all; a decimal of a few digits at some power of ten, as data holds them
        // (and their neighbours); coordinates of a projected system; ties of the rounding.
        check(std::bit_cast<double>(random()), decimals);
        const int digits = digitsOf(random);
        const double decimal = std::round(unit(random) * std::pow(10.0, digits)) *
                               std::pow(10.0, exponentOf(random) - digits);
        check(decimal, decimals);
        check(std::nextafter(decimal, HUGE_VAL), decimals);
        check(unit(random) * 8e6, decimals);
        check((static_cast<double>(random() % 2000001) - 1000000) / 1024, decimals);
    }
    for (const double v : {0.0,
                           -0.0,
                           0.5,
                           1.5,
                           2.5,
                           -0.5,
                           9.5,
                           99.5,
                           1e17,
                           1e22,
                           9.999999999999999e16,
                           0.1,
                           5e-324,
                           -2.2250738585072014e-308,
                           1.7976931348623157e308,
                           9007199254740993.0,
                           18446744073709551616.0,
                           HUGE_VAL,
                           -HUGE_VAL,
                           std::numeric_limits<double>::quiet_NaN()}) {
        for (int decimals = 0; decimals <= 20; ++decimals) check(v, decimals);
    }
}

}  // namespace
