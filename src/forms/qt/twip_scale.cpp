/*
 * Turns form measures in twips into whole pixels.
 */
#include "forms/qt/twip_scale.h"

#include <cmath>

namespace forms::qt {

int TwipScale::pixels(std::int32_t twips) const {
    // Rounds to the nearest pixel: 100 twips at 96 dots per inch are 6.67, so 7.
    return static_cast<int>(std::lround(twips * dotsPerInch_ / 1440.0));
}

QRect TwipScale::rect(const Control& control) const {
    return {pixels(control.Left()), pixels(control.Top()), pixels(control.Width()),
            pixels(control.Height())};
}

}  // namespace forms::qt
