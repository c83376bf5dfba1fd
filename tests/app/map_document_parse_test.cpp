/*
 * Feeds faulty and borderline map documents to the parser and the file reader and checks what they
 * accept and how they refuse the rest. Text tests hand strings straight to parseMapDocument; file
 * tests create real files, a link, a folder and a FIFO in a temporary folder and call
 * readMapDocumentFile. Refusals go through errorOf, which turns a DocumentError into its text so
 * that it can be compared as a string. Two separate nesting bounds are probed from both sides: 160
 * levels of JSON and 64 levels of group layers.
 */
#include "app/map_document_parse.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/map_document.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The tests write no file here, since the text is passed separately. The path shows up in
// messages, and its folder is the base for relative sources: "a.shp" becomes "/tmp/docs/a.shp".
const std::string kFile = "/tmp/docs/map.json";

// The message of the DocumentError the step throws.
template <class F>
std::string errorOf(F&& step) {
    // An exception of another type is not caught here, so it fails the test. A step that succeeds
    // gives "no error", which matches none of the expected messages.
    try {
        step();
    } catch (const app::DocumentError& e) {
        return e.what();
    }
    return "no error";
}

std::string parseError(const std::string& text) {
    return errorOf([&] { app::parseMapDocument(text, kFile); });
}

std::string repeat(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += part;
    return s;
}

// `levels` groups, one in the other, around a feature layer with a selection.
std::string nestedGroups(int levels) {
    // A group opens an object and an array, so it adds two JSON levels. Four more stand around
    // them: the document, maps, the map and layers. With 64 groups the innermost layer object is
    // on level 4 + 128 + 1 = 133, still inside the bound of 160.
    return R"({"maps": [{"layers": [)" + repeat(R"({"group": [)", levels) +
           R"({"source": "a.shp", "selection": {"where": "x"}})" + repeat("]}", levels) + "]}]}";
}

struct Hostile {
    std::string what;
    std::string text;
    std::string message;  // a fragment of the message, after "<file>: "
};

TEST(ParseMapDocument, RefusesHostileTextsWithTheirPlaceInAShortPrintableMessage) {
    // Quoted input is cut after 40 characters and closed with "…". In the syntax error the opening
    // quote counts as one of the 40, which leaves 39 x.
    const std::string kBig(100000, 'x');
    // Columns count from 1. In "deep focus_map", 13 characters precede the brackets and the outer
    // object is level 1, so the 160th bracket, at column 173, is the first on level 161. In the
    // endless groups, 22 characters come first and a group takes 11: after 78 groups 4 + 156 = 160
    // levels are open, and the next brace stands at 22 + 858 + 1 = 881. So the JSON bound stops
    // this text, yet the message speaks of group layers.
    const std::vector<Hostile> cases = {
        {"deep focus_map", R"({"focus_map":)" + repeat("[", 50000) + repeat("]", 50000) + "}",
         "line 1, column 173: arrays and objects nest deeper than 160 levels"},
        {"deep selection element",
         R"({"maps": [{"tables": [{"source": "a.csv", "selection": [)" + repeat("[", 50000) +
             repeat("]", 50000) + "]}]}]}",
         "nest deeper than 160 levels"},
        {"nested selection element",
         R"({"maps": [{"tables": [{"source": "a.csv", "selection": [[[1]]]}]}]})",
         "maps[0].tables[0].selection[0]: expected an object id (a whole number, 0 or more), "
         "found an array"},
        {"selection element that is an object",
         R"({"maps": [{"tables": [{"source": "a.csv", "selection": [{"a": [1, 2]}]}]}]})",
         "selection[0]: expected an object id (a whole number, 0 or more), found an object"},
        {"groups nested without end", nestedGroups(100000),
         "line 1, column 881: group layers nest deeper than 64 levels"},
        {"number out of range",
         "{\"maps\": [{\"tables\": [\n  {\"source\": \"a.csv\",\n   \"selection\": [1e400]}]}]}",
         "line 3, column 18: number out of range: 1e400"},
        {"negative number out of range", R"({"maps": [], "x": -1e400})",
         "line 1, column 19: number out of range: -1e400"},
        {"long number out of range", R"({"maps": [1)" + std::string(100000, '9') + "e400]}",
         "line 1, column 11: number out of range: 1" + std::string(39, '9') + "…"},
        {"NUL in a source", R"({"maps": [{"tables": [{"source": "a.csv\u0000junk"}]}]})",
         "line 1, column 40: a NUL character (\\u0000) in a text"},
        {"NUL in a key", R"({"maps": [{"tables": [{"sou\u0000rce": "a.csv"}]}]})",
         "line 1, column 28: a NUL character (\\u0000) in a key"},
        {"NUL byte after the document", std::string("{\"maps\": []}\0{\"maps\": 1}", 25),
         "line 1, column 13: a NUL byte"},
        {"key given twice", R"({"maps": [{"tables": [{"source": "a.csv", "source": "b.csv"}]}]})",
         "line 1, column 43: the key \"source\" appears twice in one object"},
        {"long focus_map name", R"({"focus_map": ")" + kBig + R"(", "maps": []})",
         "focus_map: no map is named \"" + std::string(40, 'x') + "…\""},
        {"long unknown key", "{\"" + kBig + "\": 1, \"maps\": []}",
         std::string(40, 'x') + "…: unknown key"},
        {"long token in a syntax error", R"({"maps": ")" + kBig + R"(\q"})",
         "parse error at line 1, column 100012: syntax error while parsing value - invalid "
         "string: forbidden character after backslash; last read: '\\\"" +
             std::string(39, 'x') + "…'"},
        {"terminal controls in a key", R"({"maps": [], "a\u001b[2J\u202e\u009b": 1})",
         "a\\u001B[2J\\u202E\\u009B: unknown key"},
        {"bytes that are no UTF-8", "{\"maps\": \"\xff\"}",
         "ill-formed UTF-8 byte; last read: '\\\"\\xFF'"},
        {"columns count characters", R"({"maps": [{"name": "é"},,]})",
         "parse error at line 1, column 25: syntax error while parsing value - unexpected ','"},
        {"end of text", R"({"maps": [)", "parse error at line 1, column 11: "},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = parseError(c.text);
        EXPECT_THAT(message, StartsWith(kFile + ": "));
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_THAT(message, Not(HasSubstr("json.exception")));
        EXPECT_LT(message.size(), 300u);
        // The bytes of "…" lie above 0x7F and can be negative as plain char, so they are compared
        // as unsigned.
        for (unsigned char ch : message) ASSERT_GE(ch, 0x20) << message;
    }
}

TEST(ParseMapDocument, ReadsSixtyFourGroupLevelsAndRefusesTheNext) {
    const app::document::Document doc = app::parseMapDocument(nestedGroups(64), kFile);
    ASSERT_EQ(doc.maps.size(), 1u);
    const app::document::LayerEntry* layer = &doc.maps[0].layers.at(0);
    // The pointer walks inside doc, which must stay alive. After 64 steps it rests on the feature
    // layer within the innermost group.
    for (int level = 0; level < 64; ++level) {
        ASSERT_EQ(layer->kind, app::document::LayerEntry::Kind::Group) << level;
        layer = &layer->group.at(0);
    }
    EXPECT_EQ(layer->source, "/tmp/docs/a.shp");
    // Both the selection and its where clause can be absent, so they are checked before being
    // dereferenced.
    ASSERT_TRUE(layer->selection && layer->selection->where);
    EXPECT_EQ(*layer->selection->where, "x");

    // The 65th level is within the JSON bound, so the reader tells it at its place.
    EXPECT_THAT(parseError(nestedGroups(65)),
                AllOf(StartsWith(kFile + ": maps[0].layers[0].group[0].group[0]"),
                      EndsWith("group: group layers nest deeper than 64 levels")));
}

TEST(ParseMapDocument, NestingBoundIsOneHundredSixtyArraysAndObjects) {
    // The document is the first level; the value of focus_map adds the rest.
    const auto focus = [](int arrays) {
        return R"({"maps": [], "focus_map": )" + repeat("[", arrays) + repeat("]", arrays) + "}";
    };
    // 1 + 159 = 160 levels still parse, so the complaint is about the type. One more array breaks
    // the bound at column 186, because 26 characters precede the first bracket.
    EXPECT_EQ(parseError(focus(159)), kFile + ": focus_map: expected a string, found array");
    EXPECT_EQ(parseError(focus(160)),
              kFile + ": line 1, column 186: arrays and objects nest deeper than 160 levels");
}

TEST(ReadMapDocumentFile, ReadsARegularFileAlsoThroughALink) {
    test::TempDir dir;
    test::writeFile(dir.file("map.json"), R"({"maps": []})");
    fs::create_symlink(dir.file("map.json"), dir.file("link.json"));
    EXPECT_EQ(app::readMapDocumentFile(dir.file("link.json")), R"({"maps": []})");

    // Exactly at the limit is still read.
    test::writeFile(dir.file("large.json"), "");
    // Resizing gives the file its length without writing content; the added bytes read as zeros.
    // That is enough, as the text is only read here and not parsed.
    fs::resize_file(dir.file("large.json"), app::kMaxMapDocumentBytes);
    EXPECT_EQ(app::readMapDocumentFile(dir.file("large.json")).size(), app::kMaxMapDocumentBytes);
}

TEST(ReadMapDocumentFile, RefusesWhatIsNoRegularFileOrTooLarge) {
    test::TempDir dir;
    fs::create_directories(dir.file("folder"));
    test::writeFile(dir.file("huge.json"), "");
    fs::resize_file(dir.file("huge.json"), app::kMaxMapDocumentBytes + 1);
    struct Case {
        std::string path;
        std::string message;
    };
    // /dev/zero never reports an end of file, so it has to be refused for its kind and not after
    // reading it through.
    const std::vector<Case> cases = {
        {dir.file("folder"), dir.file("folder") + ": is a folder, not a map document"},
        {"/dev/zero", "/dev/zero: is a device, not a map document"},
        {dir.file("huge.json"), dir.file("huge.json") + ": is larger than 16 MiB"},
        {dir.file("absent.json"),
         dir.file("absent.json") + ": cannot open the map document (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_THAT(errorOf([&] { app::readMapDocumentFile(c.path); }), StartsWith(c.message));
    }
}

TEST(ReadMapDocumentFile, RefusesAFifoWithoutWaitingForAWriter) {
    test::TempDir dir;
    const std::string fifo = dir.file("map.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so the call runs on its
    // own thread and the test can limit the wait.
    auto reading = std::async(std::launch::async,
                              [&] { return errorOf([&] { app::readMapDocumentFile(fifo); }); });
    // The future's destructor waits for the thread, so a blocked reader would hang the test even
    // after a failure. A non-blocking open for writing returns at once and, if a reader is
    // waiting, releases it.
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        // Let the blocked open return, so that the test ends.
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "reading a FIFO waited for a writer";
    }
    EXPECT_EQ(reading.get(), fifo + ": is a FIFO, not a map document");
}

}  // namespace
