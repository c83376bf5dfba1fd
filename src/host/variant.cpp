#include "host/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "host/host_error.h"

namespace host {
namespace {

[[noreturn]] void invalidUseOfNull() {
    throw HostError(err::kInvalidUseOfNull, "Quorvane", "Invalid use of Null");
}

// The number part of a text: blanks around it and a leading plus sign left out.
std::pair<const char*, const char*> numberPart(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    // Empty text and text of blanks alone have no number; past this line b and e are both valid
    // positions.
    if (b == std::string::npos) raiseTypeMismatch("text \"\" is not a number");
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    // std::from_chars takes a minus sign but no plus.
    if (*first == '+') ++first;
    return {first, last};
}

[[noreturn]] void overflow() { throw HostError(err::kOverflow, "Quorvane", "Overflow"); }

double textToDouble(const std::string& text) {
    const auto [first, last] = numberPart(text);
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, last, d);
    // A number must use up the whole stretch: "12abc" stops at the a, leaves ptr short of last and
    // fails.
    if (ec != std::errc() || ptr != last) {
        raiseTypeMismatch("text \"" + text + "\" is not a number");
    }
    return d;
}

}  // namespace

bool Variant::isNumeric() const {
    return std::holds_alternative<bool>(v_) || std::holds_alternative<std::int16_t>(v_) ||
           std::holds_alternative<std::int32_t>(v_) || std::holds_alternative<std::int64_t>(v_) ||
           std::holds_alternative<float>(v_) || std::holds_alternative<double>(v_);
}

double Variant::toDouble() const {
    return std::visit(
        [](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Empty>) {
                return 0.0;
            } else if constexpr (std::is_same_v<T, Null>) {
                invalidUseOfNull();
            } else if constexpr (std::is_same_v<T, bool>) {
                // bool has its own branch because the cast below would make True 1 instead of -1.
                return x ? -1.0 : 0.0;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return textToDouble(x);
            } else if constexpr (std::is_same_v<T, Date>) {
                return x.serial;
            } else {
                return static_cast<double>(x);
            }
        },
        v_);
}

std::int32_t Variant::toLong() const {
    if (const auto* wide = std::get_if<std::int64_t>(&v_)) {
        if (*wide < std::numeric_limits<std::int32_t>::min() ||
            *wide > std::numeric_limits<std::int32_t>::max()) {
            overflow();
        }
        return static_cast<std::int32_t>(*wide);
    }
    const double d = toDouble();
    const double r = std::nearbyint(d);  // the default rounding mode rounds half to even
    // Rounding comes before the range test, so 2147483647.4 still fits, while 2147483647.5 becomes
    // 2147483648 and overflows. The negated test also sends NaN to overflow, since its comparisons
    // are false.
    if (!(r >= std::numeric_limits<std::int32_t>::min() &&
          r <= std::numeric_limits<std::int32_t>::max())) {
        overflow();
    }
    return static_cast<std::int32_t>(r);
}

std::int64_t Variant::toLongLong() const {
    if (const auto* wide = std::get_if<std::int64_t>(&v_)) return *wide;
    if (const auto* text = std::get_if<std::string>(&v_)) {
        // Integer text converts digit by digit: through a double it would lose the low digits.
        const auto [first, last] = numberPart(*text);
        std::int64_t i = 0;
        auto [ptr, ec] = std::from_chars(first, last, i);
        // "12.5" stops at the point and "1e3" at the e, so both fall through to the double below
        // and give 12 and 1000.
        if (ec == std::errc() && ptr == last) return i;
        if (ec == std::errc::result_out_of_range) overflow();
    }
    const double r = std::nearbyint(toDouble());
    // 2^63 is exactly representable; every double below it converts.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) overflow();
    return static_cast<std::int64_t>(r);
}

std::string Variant::toText() const {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Empty>) {
                return "";
            } else if constexpr (std::is_same_v<T, Null>) {
                invalidUseOfNull();
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<T, Date>) {
                // A date's text is its serial number, not a calendar date: a serial of 1.5 gives
                // "1.5".
                char buf[64];
                auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x.serial);
                return std::string(buf, p);
            } else if constexpr (std::is_floating_point_v<T>) {
                char buf[64];
                // Formatting x in its own type keeps a float short: 0.1f gives "0.1", where
                // widened to double it would show the digits of its rounding error.
                auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x);
                return std::string(buf, p);
            } else {
                return std::to_string(x);
            }
        },
        v_);
}

}  // namespace host
