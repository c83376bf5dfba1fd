/*
 * Copies a palette picture into a 32-bit Qt image.
 */
#include "forms/qt/picture_image.h"

namespace forms::qt {

QImage toImage(const Picture& picture) {
    if (picture.Width() == 0 || picture.Height() == 0) return {};
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            // Format_RGB32 expects the top byte of each pixel to be 0xFF.
            image.setPixel(x, y, 0xFF000000u | picture.rgb(x, y));
        }
    }
    return image;
}

}  // namespace forms::qt
