#include "host/shapefile/dbf_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace host::gdal {
namespace {

constexpr double kNegPow10[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Whether every value rounded to `decimals` decimals reads back as itself, told from its
// magnitude: a decimal unit below the smaller spacing of the doubles (floats) next to it, which
// halves below a power of two, keeps the rounded text within half of it.
bool decimalsHoldEveryBit(double v, int decimals, bool float32) {
    if (v == 0) return true;
    if (decimals >= static_cast<int>(std::size(kNegPow10))) return false;
    const int mantissaBits = float32 ? 24 : 53;
    return std::ldexp(1.0, std::ilogb(v) - mantissaBits) > kNegPow10[decimals];
}

// Whether a text reads back as `v` (as a float for a Float32 value).
bool readsBack(const char* text, std::size_t n, double v, bool float32) {
    if (float32) {
        float f = 0;
        const auto r = std::from_chars(text, text + n, f);
        return r.ec == std::errc() && r.ptr == text + n && f == static_cast<float>(v);
    }
    double d = 0;
    const auto r = std::from_chars(text, text + n, d);
    return r.ec == std::errc() && r.ptr == text + n && d == v;
}

// The shortest fixed-point text that reads back as `v` (as a float for a Float32 value).
std::size_t shortestText(char* out, double v, bool float32) {
    const auto r = float32 ? std::to_chars(out, out + kRealTextRoom, static_cast<float>(v),
                                           std::chars_format::fixed)
                           : std::to_chars(out, out + kRealTextRoom, v, std::chars_format::fixed);
    return static_cast<std::size_t>(r.ptr - out);
}

std::size_t decimalsOf(const char* text, std::size_t n) {
    const char* point = std::find(text, text + n, '.');
    return point == text + n ? 0 : static_cast<std::size_t>(text + n - point - 1);
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// `v` with `decimals` decimals as printf's "%.*f" writes it: the exact binary value rounded half
// to even. Up to 17 decimals and below 2^63 (the common case) it is done in integers, the whole
// part and the decimals apart, several times faster than to_chars, which does the rest.
std::size_t fixedText(char* out, double v, int decimals, TextExactness* exactness) {
    if (exactness) *exactness = TextExactness::Unknown;
    static constexpr auto kPow10 = [] {
        std::array<std::uint64_t, 18> p{};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
        return p;
    }();
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // |v| = m * 2^e
    const std::uint64_t m = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int e = biased == 0 ? -1074 : biased - 1075;
    if (biased == 0x7FF || decimals < 0 || decimals > 17 || e > 10) {
        const auto r = std::to_chars(out, out + 1100, v, std::chars_format::fixed, decimals);
        return r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - out) : 0;
    }
    using U128 = unsigned __int128;
    std::uint64_t whole = 0, decimal = 0;
    if (e >= 0) {
        whole = m << e;
        if (exactness) *exactness = TextExactness::Exact;
    } else {
        const int shift = -e;
        whole = shift >= 64 ? 0 : m >> shift;
        const std::uint64_t below = shift >= 64 ? m : m & ((std::uint64_t{1} << shift) - 1);
        // The decimals are below * 10^decimals / 2^shift, rounded half to even; beyond a shift
        // of 119 that is under half a unit (below 2^53 * 10^17 < 2^110).
        if (shift < 120) {
            const U128 scaled = static_cast<U128>(below) * kPow10[decimals];
            U128 q = scaled >> shift;
            const U128 rest = scaled & ((U128{1} << shift) - 1);
            const U128 half = U128{1} << (shift - 1);
            // Whole * 10^decimals is even when there are decimals: the last digit is q's.
            const bool odd = decimals > 0 ? (q & 1) != 0 : (whole & 1) != 0;
            const bool up = rest > half || (rest == half && odd);
            if (up) ++q;
            if (exactness) {
                // The text reads back as the value when it is less than half the spacing of
                // the doubles away from it: the gap, in units of 2^-shift of the decimals, below
                // half of 10^decimals. Below a power of two the spacing halves.
                const U128 gap = up ? (U128{1} << shift) - rest : rest;
                const bool halved = fraction == 0 && biased > 1 && !up && rest != 0;
                *exactness = (halved ? 4 : 2) * gap < kPow10[decimals] ? TextExactness::Exact
                                                                       : TextExactness::Inexact;
            }
            decimal = static_cast<std::uint64_t>(q);
            if (decimal == kPow10[decimals]) {
                decimal = 0;
                ++whole;
            }
        }
    }
    char* o = out;
    if (bits >> 63) *o++ = '-';
    o = std::to_chars(o, o + 24, whole).ptr;
    if (decimals > 0) {
        *o++ = '.';
        // Two digits at a time from the end, zeros in front: the decimals are below 10^17.
        static constexpr auto kPairs = [] {
            std::array<char, 200> p{};
            for (int i = 0; i < 100; ++i) {
                p[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
                p[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
            }
            return p;
        }();
        int left = decimals;
        while (left >= 2) {
            left -= 2;
            std::memcpy(o + left, kPairs.data() + 2 * (decimal % 100), 2);
            decimal /= 100;
        }
        if (left) o[0] = static_cast<char>('0' + decimal % 10);
        o += decimals;
    }
    return static_cast<std::size_t>(o - out);
}

DbfReal dbfRealText(char* out, double v, int width, int decimals, bool float32) {
    using Fit = DbfReal::Fit;
    decimals = std::max(0, decimals);
    const std::size_t room = width > 0 ? static_cast<std::size_t>(width) : kRealTextRoom;
    TextExactness exactness = TextExactness::Unknown;
    const std::size_t n = fixedText(out, v, decimals, float32 ? nullptr : &exactness);
    if (!std::isfinite(v)) return {n <= room ? Fit::Exact : Fit::TooWide, n};
    if (n <= room &&
        (exactness == TextExactness::Exact ||
         (exactness == TextExactness::Unknown && decimalsHoldEveryBit(v, decimals, float32))))
        return {Fit::Exact, n};

    std::array<char, kRealTextRoom> shortest;
    std::size_t s = shortestText(shortest.data(), v, float32);
    const std::size_t shown = decimalsOf(shortest.data(), s);
    // The rounded text is the nearest of its decimals to the value, and reads back as it where
    // the shortest text has no more decimals, unless the value is a power of two, whose lower
    // neighbour is nearer: read back where the rounding did not tell.
    if (shown <= static_cast<std::size_t>(decimals) && n <= room &&
        exactness != TextExactness::Inexact && readsBack(out, n, v, float32))
        return {Fit::Exact, n};
    if (s > room) {
        if (n > room) return {Fit::TooWide, s};
        const bool nonZero =
            std::find_first_of(out, out + n, "123456789", "123456789" + 9) != out + n;
        return {nonZero ? Fit::Rounded : Fit::RoundedToZero, n};
    }
    // Zeros toward the field's decimals, as many as fit; a point only with a digit after it.
    std::size_t left = room - s;
    if (shown == 0 && decimals > 0 && left >= 2) {
        shortest[s++] = '.';
        --left;
    }
    const bool pointed = shown > 0 || (s > 0 && shortest[s - 1] == '.');
    const std::size_t zeros =
        pointed
            ? std::min(static_cast<std::size_t>(decimals) - std::min<std::size_t>(shown, decimals),
                       left)
            : 0;
    std::memset(shortest.data() + s, '0', zeros);
    s += zeros;
    std::memcpy(out, shortest.data(), s);
    return {Fit::Exact, s};
}

DbfReal::Fit dbfRealFit(double v, int width, int decimals, bool float32) {
    decimals = std::max(0, decimals);
    const double a = std::fabs(v);
    constexpr double kSmallest = kNegPow10[std::size(kNegPow10) - 1];
    if (width > 0 && a >= kSmallest && a < kPow10[std::size(kPow10) - 1] / 2) {
        // The shortest exact text has at most 17 (a float's 9) significant digits: when even
        // that many surely fit, the value goes as it is.
        const int sign = std::signbit(v) ? 1 : 0;
        const int digits = float32 ? 9 : 17;
        // Digits before the point, rounding included: from the binary exponent of a + 0.5
        // (2^k has floor(k log10 2) + 1 digits), one more where it passes the next power of 10.
        const double rounded = a + 0.5;
        const int exponent = static_cast<int>(std::bit_cast<std::uint64_t>(rounded) >> 52) - 1023;
        int whole = exponent * 1233 / 4096 + 1;
        if (rounded >= kPow10[whole]) ++whole;
        int longest = sign + std::max(whole, digits) + 1;
        if (a < 1) {
            int zeros = 0;  // after the point, before the first digit
            while (zeros + 1 < static_cast<int>(std::size(kNegPow10)) && a < kNegPow10[zeros + 1])
                ++zeros;
            longest = sign + 2 + zeros + digits;
        }
        if (longest <= width) return DbfReal::Fit::Exact;
        // Else as many decimals as the width leaves room for: when they hold every bit, that
        // text is exact.
        const int room = width - whole - sign;
        const int fitting = room >= 2 ? std::min(decimals, room - 1) : room >= 0 ? 0 : -1;
        if (fitting >= 0 && decimalsHoldEveryBit(v, fitting, float32)) return DbfReal::Fit::Exact;
    }
    char text[kRealTextRoom];
    return dbfRealText(text, v, width, decimals, float32).fit;
}

}  // namespace host::gdal
