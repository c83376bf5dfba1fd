#pragma once
#include <QImage>

#include "forms/picture.h"

namespace forms::qt {

// The picture pixel for pixel, each through its palette; a null image for the empty picture.
QImage toImage(const Picture& picture);

}  // namespace forms::qt
