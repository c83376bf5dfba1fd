/*
 * Stores 16-colour bitmaps as one palette index per byte and gives each sized bitmap a fresh
 * handle. Pixel reads and writes both find their place through offset, which rejects coordinates
 * outside the picture, and rgb looks the index up in the picture's own palette. A picture box
 * shares its picture with whoever set it and falls back to one common empty picture.
 */
#include "forms/picture.h"

#include <atomic>

#include "forms/forms_error.h"

namespace forms {
namespace {

// Counts up before returning, so the first handle is 1 and 0 stays with the empty picture.
std::int32_t nextHandle() {
    static std::atomic<std::int32_t> last{0};
    return ++last;
}

const std::shared_ptr<Picture>& emptyPicture() {
    static const auto empty = std::make_shared<Picture>();
    return empty;
}

}  // namespace

const Picture::Palette& Picture::standardPalette() {
    static const Palette palette = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    return palette;
}

Picture::Picture(std::int32_t width, std::int32_t height, std::uint8_t fill, const Palette& palette)
    : handle_(nextHandle()), width_(width), height_(height), palette_(palette) {
    // Checked before the multiplication below, since a negative size cast to size_t would become a
    // huge one.
    if (width < 0 || height < 0 || fill >= palette_.size()) {
        raise(err::kInvalidPropertyValue, "Invalid property value (picture " +
                                              std::to_string(width) + " x " +
                                              std::to_string(height) + ")");
    }
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

std::size_t Picture::offset(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        raise(err::kInvalidPropertyValue, "Invalid property value (pixel " + std::to_string(x) +
                                              ", " + std::to_string(y) + ")");
    }
    // In a picture 10 pixels wide, pixel (3, 2) is at 2 * 10 + 3 = 23.
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
}

std::uint8_t Picture::pixel(std::int32_t x, std::int32_t y) const { return pixels_[offset(x, y)]; }

void Picture::setPixel(std::int32_t x, std::int32_t y, std::uint8_t index) {
    const std::size_t at = offset(x, y);
    if (index >= palette_.size()) {
        raise(err::kInvalidPropertyValue,
              "Invalid property value (palette index " + std::to_string(index) + ")");
    }
    pixels_[at] = index;
}

std::uint32_t Picture::rgb(std::int32_t x, std::int32_t y) const { return palette_[pixel(x, y)]; }

PictureBox::PictureBox(Parent parent, std::string name, std::int16_t index)
    : Control(parent, std::move(name), index), picture_(emptyPicture()) {}

void PictureBox::SetPicture(std::shared_ptr<forms::Picture> picture) {
    // With nullptr replaced here, readers can dereference Picture() unchecked.
    assign(picture_, picture ? std::move(picture) : emptyPicture(), Property::Picture);
}

void PictureBox::saveDesign() {
    Control::saveDesign();
    // Keeps the pointer, not a copy of the pixels, so restoreDesign does not undo a setPixel on
    // the design picture.
    designPicture_ = picture_;
}

void PictureBox::restoreDesign() {
    Control::restoreDesign();
    SetPicture(designPicture_);
}

}  // namespace forms
