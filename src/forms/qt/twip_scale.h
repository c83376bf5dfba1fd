#pragma once
#include <QRect>
#include <cstdint>

#include "forms/control.h"

namespace forms::qt {

// Twips to pixels at a screen's logical resolution, 1440 twips to the inch: 15 twips a pixel at
// 96 dots per inch.
class TwipScale {
public:
    explicit TwipScale(double dotsPerInch) : dotsPerInch_(dotsPerInch) {}

    int pixels(std::int32_t twips) const;
    // The control's place in its container.
    QRect rect(const Control& control) const;

private:
    double dotsPerInch_;
};

}  // namespace forms::qt
