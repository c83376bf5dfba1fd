// Text of one encoding read into UTF-8: every byte the encoding defines arrives as its
// character, and a byte it does not define is refused with its place, never dropped or replaced.
#include "host/gdal/text_recoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/host_error.h"

namespace {

using host::gdal::TextRecoder;
using ::testing::HasSubstr;

struct RecodeCase {
    const char* encoding;
    std::string bytes;
    std::string utf8;  // empty: refused
    std::string why{};
};

TEST(TextRecoder, ReadsWhatTheEncodingDefinesAndRefusesTheRest) {
    const RecodeCase cases[] = {
        {"ISO-8859-1", "M\xFCnchen \xB0", "München °"},
        // Latin-1 defines every byte; 0x80 is a control character there, the euro in CP1252.
        {"ISO-8859-1", "\x80", "\xC2\x80"},
        {"CP1252", "5 \x80 \x84Zitat\x93", "5 € „Zitat“"},
        {"WINDOWS-1252", "Gen\xE8ve", "Genève"},
        {"CP1252", "K\x81ln", "", "byte 2 (\\x81) is no character of CP1252"},
        {"ISO-8859-15", "\xA4", "€"},
        {"CP850", "\x81", "ü"},
        // ASCII alone, and an encoding that does not keep ASCII as it is.
        {"CP1252", "plain", "plain"},
        {"UTF-16LE", std::string("A\0\xE4\0", 4), "Aä"},
        {"UTF-16LE", std::string("A\0\xE4", 3), "", "byte 3 (\\xE4) is no character of UTF-16LE"},
        {"UTF-8", "M\xC3\xBC", "Mü"},
        {"UTF-8", "M\xFC", "", "byte 2 (\\xFC) is no character of UTF-8"},
        {"CP1252", "", ""},
    };
    for (const RecodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " \"" + c.bytes + "\"");
        TextRecoder recoder(c.encoding);
        std::string text = c.bytes;
        const auto why = recoder.recode(text);
        if (c.why.empty()) {
            EXPECT_FALSE(why) << *why;
            EXPECT_EQ(text, c.utf8);
        } else {
            ASSERT_TRUE(why);
            EXPECT_EQ(*why, c.why);
            EXPECT_EQ(text, c.bytes);  // left as read
        }
    }
}

TEST(TextRecoder, KnowsIconvsNamesOnlyAndNoSuffixThatDropsOrReplaces) {
    for (const char* known : {"ISO-8859-1", "LATIN1", "CP1252", "WINDOWS-1252", "cp1252"})
        EXPECT_TRUE(host::gdal::knownEncoding(known)) << known;
    for (const char* unknown : {"", "KLINGON", "CP1252//IGNORE", "CP1252//TRANSLIT", "UTF-8/"}) {
        EXPECT_FALSE(host::gdal::knownEncoding(unknown)) << unknown;
        try {
            TextRecoder recoder(unknown);
            ADD_FAILURE() << unknown << " was taken";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), host::err::kInvalidArgument);
            EXPECT_THAT(e.description(), HasSubstr("is no encoding iconv knows"));
        }
    }
}

}  // namespace
