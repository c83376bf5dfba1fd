#include "command/form1.h"

#include <memory>

namespace {

using forms::Picture;

// 17 x 17, 16 colours: a question mark in the upper left, a line about two pixels thick from
// the lower left to the upper right with a red square over each end, on white; the top left
// pixel is bright green.
std::shared_ptr<Picture> buttonPicture() {
    auto picture = std::make_shared<Picture>(17, 17, Picture::kWhite);
    static const char* const questionMark[] = {
        " ### ", "#   #", "    #", "   # ", "  #  ", "  #  ", "     ", "  #  ",
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            if (questionMark[y][x] == '#') picture->setPixel(1 + x, 1 + y, Picture::kBlack);
    // The line from (2, 14) to (14, 2), doubled one pixel to the right.
    for (int i = 0; i <= 12; ++i) {
        picture->setPixel(2 + i, 14 - i, Picture::kBlack);
        if (3 + i <= 15) picture->setPixel(3 + i, 14 - i, Picture::kBlack);
    }
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            picture->setPixel(2 + dx, 14 + dy, Picture::kRed);
            picture->setPixel(14 + dx, 2 + dy, Picture::kRed);
        }
    picture->setPixel(0, 0, Picture::kGreen);
    return picture;
}

}  // namespace

Form1::Form1() : forms::Form("Form1") { Picture1.SetPicture(buttonPicture()); }

Form1& Form1::instance() {
    static Form1 form;
    return form;
}
