#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/control.h"

namespace forms {

// A palette-indexed bitmap of 16 colours (4 bits per pixel), rows top to bottom. Each picture
// has its own nonzero handle; the empty picture (no pixels) has handle 0.
class Picture {
public:
    static constexpr int kBitsPerPixel = 4;
    // Colours as 0xRRGGBB.
    using Palette = std::array<std::uint32_t, 16>;

    // The standard 16 colours: black, the eight dark ones, grey, then the bright ones and white.
    static const Palette& standardPalette();
    enum StandardColour : std::uint8_t {
        kBlack = 0,
        kDarkRed = 1,
        kDarkGreen = 2,
        kDarkYellow = 3,
        kDarkBlue = 4,
        kDarkMagenta = 5,
        kDarkCyan = 6,
        kLightGrey = 7,
        kGrey = 8,
        kRed = 9,
        kGreen = 10,
        kYellow = 11,
        kBlue = 12,
        kMagenta = 13,
        kCyan = 14,
        kWhite = 15,
    };

    Picture() = default;
    // Fails with 380 for a negative size or a fill outside the palette.
    Picture(std::int32_t width, std::int32_t height, std::uint8_t fill = kBlack,
            const Palette& palette = standardPalette());
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    std::int32_t Handle() const { return handle_; }
    // Size in pixels.
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    const Palette& palette() const { return palette_; }

    // Palette index of a pixel; both fail with 380 outside the picture or the palette.
    std::uint8_t pixel(std::int32_t x, std::int32_t y) const;
    void setPixel(std::int32_t x, std::int32_t y, std::uint8_t index);
    // The pixel's colour as 0xRRGGBB.
    std::uint32_t rgb(std::int32_t x, std::int32_t y) const;

private:
    std::size_t offset(std::int32_t x, std::int32_t y) const;

    std::int32_t handle_ = 0;
    std::int32_t width_ = 0, height_ = 0;
    Palette palette_ = standardPalette();
    std::vector<std::uint8_t> pixels_;
};

// Holds one picture; it starts with the empty picture.
class PictureBox : public Control {
public:
    PictureBox(Parent parent, std::string name, std::int16_t index = -1);

    const std::shared_ptr<forms::Picture>& Picture() const { return picture_; }
    // nullptr stands for the empty picture.
    void SetPicture(std::shared_ptr<forms::Picture> picture);

protected:
    void saveDesign() override;
    void restoreDesign() override;

private:
    std::shared_ptr<forms::Picture> picture_, designPicture_;
};

}  // namespace forms
