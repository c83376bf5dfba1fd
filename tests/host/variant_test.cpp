// The standard conversions of a value, with the 64-bit integer that keeps a wide column's digits.
#include "host/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "host/host_error.h"

namespace {

using host::Variant;

// The two ends are not symmetric: -2^63 is kMin itself and converts, while 2^63 is one past kMax
// and must overflow, as text and as a double.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Runs each value through both integer conversions and the text form. Halves go to the even
// neighbour, so 2.5 gives 2 and the text 3.5 gives 4.
TEST(Variant, WideIntegersConvertExactlyOrOverflow) {
    struct Case {
        const char* name;
        Variant value;
        std::optional<std::int64_t> wide;    // toLongLong; nothing: overflow (6)
        std::optional<std::int32_t> narrow;  // toLong; nothing: overflow (6)
        std::string text;
    };
    const Case cases[] = {
        {"2^62 + 1",
         Variant(std::int64_t{4611686018427387905}),
         4611686018427387905,
         {},
         "4611686018427387905"},
        {"the smallest", Variant(kMin), kMin, {}, "-9223372036854775808"},
        {"the largest", Variant(kMax), kMax, {}, "9223372036854775807"},
        {"a small one", Variant(std::int64_t{-7}), -7, -7, "-7"},
        {"integer text",
         Variant(" +4611686018427387907 "),
         4611686018427387907,
         {},
         " +4611686018427387907 "},
        {"text past 64 bits", Variant("9223372036854775808"), {}, {}, "9223372036854775808"},
        {"a double half way", Variant(2.5), 2, 2, "2.5"},
        {"decimal text", Variant("3.5"), 4, 4, "3.5"},
        {"2^63 as a double", Variant(9223372036854775808.0), {}, {}, "9223372036854775808"},
        {"-2^63 as a double", Variant(-9223372036854775808.0), kMin, {}, "-9223372036854775808"},
        {"a 32-bit integer", Variant(std::int32_t{-2147483647 - 1}), -2147483648LL, -2147483648,
         "-2147483648"},
        {"past 32 bits", Variant(std::int64_t{2147483648}), 2147483648LL, {}, "2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text is not numeric even when it holds digits that convert, and toText gives it back
        // with its blanks and plus sign.
        EXPECT_EQ(c.value.isNumeric(), !std::holds_alternative<std::string>(c.value.value()));
        EXPECT_EQ(c.value.toText(), c.text);
        try {
            EXPECT_EQ(c.value.toLongLong(), c.wide.value_or(0));
            EXPECT_TRUE(c.wide.has_value()) << "no overflow";
        } catch (const host::HostError& e) {
            EXPECT_FALSE(c.wide.has_value()) << e.description();
            EXPECT_EQ(e.number(), host::err::kOverflow);
        }
        try {
            EXPECT_EQ(c.value.toLong(), c.narrow.value_or(0));
            EXPECT_TRUE(c.narrow.has_value()) << "no overflow";
        } catch (const host::HostError& e) {
            EXPECT_FALSE(c.narrow.has_value()) << e.description();
            EXPECT_EQ(e.number(), host::err::kOverflow);
        }
    }
    // A double has 53 significant bits, so near 2^62 its values lie 1024 apart and the final 1 is
    // rounded away.
    EXPECT_EQ(Variant(std::int64_t{4611686018427387905}).toDouble(), 4611686018427387904.0);
    // 2^62 is exact as a double, so the two differ by the type held and not by rounding.
    EXPECT_NE(Variant(std::int64_t{1} << 62), Variant(static_cast<double>(std::int64_t{1} << 62)))
        << "a wide integer is no double";
}

}  // namespace
