#pragma once
#include <cstddef>

namespace host::gdal {

// Room for the fixed-point text of any double with any decimals a dBASE field declares.
inline constexpr std::size_t kRealTextRoom = 1100;

// Whether a text reads back as the value it was made from.
enum class TextExactness { Exact, Inexact, Unknown };

// `v` with `decimals` decimals as printf's "%.*f" writes it: the exact binary value rounded half
// to even. The characters written to `out` (kRealTextRoom of room); `exactness`, when given, says
// whether the text reads back as `v` where that comes for free.
std::size_t fixedText(char* out, double v, int decimals, TextExactness* exactness = nullptr);

// How a real goes into a dBASE number field.
struct DbfReal {
    enum class Fit {
        Exact,          // the text reads back as the value
        Rounded,        // no text of the width reads back as it: rounded to the decimals
        RoundedToZero,  // so, and only zeros are left of a value other than 0
        TooWide,        // no text of the width holds it
    };
    Fit fit;
    // Of the text in `out`; for TooWide, the width that would have held the value exactly.
    std::size_t length;
};

// The text of `v` in a number field of `width` characters (0: any) and `decimals` decimals:
// printf's "%.*f" text, as GDAL's driver writes it, wherever that fits and reads back as the value;
// else the shortest text that reads back as the value (as a float for a Float32 value), with as
// many of the field's decimals as the width leaves room for, all zeros that carry no digit; only
// where no such text fits, the value rounded to the decimals. NaN and the infinities as printf
// writes them.
DbfReal dbfRealText(char* out, double v, int width, int decimals, bool float32 = false);

// What dbfRealText makes of the value, told from its magnitude where that can, without the text.
DbfReal::Fit dbfRealFit(double v, int width, int decimals, bool float32 = false);

}  // namespace host::gdal
