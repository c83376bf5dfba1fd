/*
 * Compares the exact text that three functions give for a terminal: shownText escapes bytes,
 * quotedStart also quotes and cuts one value, and shownLine cuts overlong parts inside a message.
 */
#include "host/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* what;
    std::string text;
    std::string shown;
};

// What reaches a terminal: printable UTF-8 as it is, everything that acts on the terminal or is
// no UTF-8 as the bytes it is.
TEST(ShownText, KeepsPrintableTextAndEscapesTheRestByteByByte) {
    // The C1 literal is in two pieces because a hex escape takes every hex digit after it: \x9b2J
    // would read 9b2 as one number.
    const Case cases[] = {
        {"plain text with accents and quotes", "Süd \"Ost\" \\ 5°", "Süd \"Ost\" \\ 5°"},
        {"an escape sequence", "N\x1b[31mame", "N\\x1B[31mame"},
        {"a title sequence ended by BEL", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"line ends, tab, DEL", "a\r\nb\tc\x7f", "a\\x0D\\x0Ab\\x09c\\x7F"},
        {"a C1 control as UTF-8",
         "a\xc2\x9b"
         "2J",
         "a\\xC2\\x9B2J"},
        {"a bidirectional override", "abc\xe2\x80\xae", "abc\\xE2\\x80\\xAE"},
        {"bytes that are no UTF-8", "K\x81ln \xc3", "K\\x81ln \\xC3"},
        {"an overlong form", "\xc0\xaf", "\\xC0\\xAF"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::shownText(c.text), c.shown) << c.what;
    // The second argument lists the control characters to keep; the carriage return is not listed,
    // so it is still escaped.
    EXPECT_EQ(host::shownText("a\tb\nc\r", "\t\n"), "a\tb\nc\\x0D") << "a report keeps its layout";
}

TEST(ShownText, AQuotedValueIsCutWhereACharacterEndsAndTellsItsLength) {
    EXPECT_EQ(host::quotedStart("5400\x1b[2J"), "\"5400\\x1B[2J\"");
    // 80 of 100 bytes stay, and the length follows the closing quote. Below, ü would fill bytes 80
    // and 81, so only 79 stay.
    EXPECT_EQ(host::quotedStart(std::string(100, 'a')),
              "\"" + std::string(80, 'a') + "…\" (100 bytes)");
    // "ü" is two bytes: the cut does not split it.
    EXPECT_EQ(host::quotedStart(std::string(79, 'a') + "ü" + "b"),
              "\"" + std::string(79, 'a') + "…\" (82 bytes)");
}

TEST(ShownText, ALineCutsWhatWasEchoedWhole) {
    const std::string big(102400, 'Z');
    // The cut path keeps /tmp/ and 75 letters, 80 bytes in all. Short words are cut at 2000 bytes
    // instead, and a run of 150 letters stays whole.
    const Case cases[] = {
        {"an argument in quotes", "--input \"" + big + "\" is no entry",
         "--input \"" + std::string(80, 'Z') + "…\" (102400 bytes) is no entry"},
        {"a path before a colon", "creating /tmp/" + big + ": no room",
         "creating " + ("/tmp/" + std::string(75, 'Z')) + "… (102405 bytes): no room"},
        {"a long text of short words",
         std::string(3000, 'x').replace(1, 2998, std::string(2998, ' ')),
         std::string(2000, ' ').replace(0, 1, "x") + "… (3000 bytes)"},
        {"a path of ordinary length stays", "/tmp/a/b/c.shp: " + std::string(150, 'q'),
         "/tmp/a/b/c.shp: " + std::string(150, 'q')},
    };
    for (const Case& c : cases) EXPECT_EQ(host::shownLine(c.text), c.shown) << c.what;
    EXPECT_EQ(host::shownLine("a\n" + big, "\n"), "a\n" + std::string(80, 'Z') + "… (102400 bytes)")
        << "each line of a report by itself";
}

}  // namespace
