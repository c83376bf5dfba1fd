/*
 * Turns the bytes of a map document into the checked model that maps are built from. The text is
 * read from a regular file of bounded size, then goes through two stages: a SAX handler builds a
 * JSON value and refuses what the JSON-level rules forbid, and a reader walks that value and fills
 * the model's entries. The first stage tells faults by line and column, the second by JSON path
 * such as maps[0].layers[1]. Both stop at the first fault, which reaches the caller as a
 * DocumentError.
 */
#include "app/map_document_parse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/map_document.h"
#include "app/map_document_model.h"
#include "host/earth_lines.h"
#include "host/file_identity.h"
#include "host/gdal/text_recoding.h"
#include "host/shown_text.h"

namespace app {
namespace {

using namespace document;

// The bound is inclusive: a map's own layers are read at depth 0 and the innermost list of 64
// nested groups at depth 64, which passes; a 65th group is refused.
constexpr int kMaxGroupDepth = 64;
// 64 group levels take 134 nested arrays and objects down to the innermost layer's selection;
// the rest is headroom. Anything deeper is no map document, and the bound keeps every recursive
// walk of the value (copy, dump, the reader) off the end of the stack.
constexpr std::size_t kMaxJsonDepth = 160;
// A value a message shows is cut to this many characters.
constexpr std::size_t kMaxShownChars = 40;

std::string groupsTooDeep() {
    return "group layers nest deeper than " + std::to_string(kMaxGroupDepth) + " levels";
}

// Text from a document as a message shows it: at most kMaxShownChars characters and "…", with
// quotes, backslashes, control characters and bytes that are no UTF-8 escaped.
std::string shown(std::string_view s) {
    std::string out;
    // Each pass of the loop takes one character, or one byte that is no UTF-8, and counts it once
    // however long its escape is. The limit is tested only while input is left, so a text of
    // exactly 40 characters comes back whole and one of 41 gets its first 40 and the ellipsis.
    std::size_t chars = 0;
    for (std::size_t at = 0; at < s.size(); ++chars) {
        if (chars == kMaxShownChars) return out + "…";
        auto [cp, length] = host::decodeUtf8(s, at);
        char escape[16];
        // A length of 0 means nothing could be decoded here; stepping a single byte keeps the loop
        // moving and lets decoding pick up at the next one. The cast keeps a byte such as 0xFF
        // from printing as FFFFFFFF.
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(s[at]));
            out += escape;
            ++at;
            continue;
        }
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (host::isTerminalControl(cp)) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(cp));
            out += escape;
        } else {
            out.append(s.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string inQuotes(std::string_view s) { return "\"" + shown(s) + "\""; }

// A JSON value as a message shows it: structured values by their kind, never their content.
std::string shownValue(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return inQuotes(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        // What is left from JSON text is null, a boolean or a number, whose dump is short enough
        // to show as it is.
        default:
            return value.dump();
    }
}

// "line L, column C" of a byte offset; columns count characters, as editors do.
std::string lineColumn(std::string_view text, std::size_t offset) {
    // An offset past the end counts as the end, so the text's size may be passed for a fault found
    // there.
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the JSON text puts the n-th (from 0) opening bracket or brace, or the n-th string (key or
// value). SAX events carry no place, but they come in text order, and the text is well-formed up
// to the event, so counting finds it.
enum class Token { Container, String };
// In {"a":[1]} container 1 is the bracket at offset 5 and string 0 the quote at offset 1. Brackets
// inside a string are stepped over with it and do not count. Without an n-th token the result is
// the text's size.
std::size_t tokenOffset(std::string_view text, Token kind, std::size_t n) {
    std::size_t containers = 0;
    std::size_t strings = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[' || text[i] == '{') {
            if (kind == Token::Container && containers++ == n) return i;
        } else if (text[i] == '"') {
            if (kind == Token::String && strings++ == n) return i;
            // Runs to the closing quote. A backslash also skips the character after it, so an
            // escaped quote does not end the string.
            for (++i; i < text.size() && text[i] != '"'; ++i) i += text[i] == '\\';
        }
    }
    return text.size();
}

// The "\u0000" escape inside the string that starts at `quote`.
std::size_t nulEscapeOffset(std::string_view text, std::size_t quote) {
    for (std::size_t i = quote + 1; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\') continue;
        if (text.substr(i + 1, 5) == "u0000") return i;
        // Skips the escaped character, so that an escaped backslash followed by the plain letters
        // u0000 is not taken for a NUL escape.
        ++i;
    }
    // With no such escape found, the string's opening quote is the best place to name.
    return quote;
}

// Builds the document's JSON value from the parser's events, refusing what the library's own DOM
// parser would take without a word or could not take at all: nesting past kMaxJsonDepth, NUL
// characters (every consumer of a text would see only the part before one) and keys given twice
// (the DOM parser keeps the last). Syntax errors get our place and no token of unbounded length.
class JsonBuilder final : public nlohmann::json_sax<Json> {
public:
    // Keeps a view, so the text must outlive the builder. open() refuses a frame beyond
    // kMaxJsonDepth, so the space reserved here is enough and the frames do not move.
    explicit JsonBuilder(std::string_view text) : text_(text) { frames_.reserve(kMaxJsonDepth); }

    // Complete only once sax_parse has returned true.
    Json& root() { return root_; }
    const std::string& fault() const { return fault_; }

    // An event that returns false stops the parser. The scalar events cannot fail, as add()
    // returns true.
    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool binary(binary_t& value) override { return add(Json(std::move(value))); }

    bool string(string_t& value) override {
        // Keys and string values share this counter because tokenOffset counts both in text order.
        // It goes up before the check, so n is the index of this very string. The text is scanned
        // for the place only when there is a fault to tell.
        const std::size_t n = strings_++;
        if (value.find('\0') != std::string::npos) {
            return refuse(nulEscapeOffset(text_, tokenOffset(text_, Token::String, n)),
                          "a NUL character (\\u0000) in a text; no name, path or query holds one");
        }
        return add(Json(std::move(value)));
    }

    bool key(string_t& name) override {
        const std::size_t n = strings_++;
        if (name.find('\0') != std::string::npos) {
            return refuse(nulEscapeOffset(text_, tokenOffset(text_, Token::String, n)),
                          "a NUL character (\\u0000) in a key");
        }
        // A key event comes only inside an open object, so there is a frame to take.
        Frame& frame = frames_.back();
        // The set stores a copy, so the name is still whole for the message, or for the move into
        // frame.key below.
        if (!frame.keys.insert(name).second) {
            return refuse(tokenOffset(text_, Token::String, n),
                          "the key " + inQuotes(name) + " appears twice in one object");
        }
        frame.key = std::move(name);
        return true;
    }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string& token,
                     const Json::exception& error) override {
        // Id 406 is the library's out_of_range error for a number too large for a double, such as
        // 1e999. If that token starts at offset 5, the position is 10, and 10 - 5 leads back to
        // the start. The min() keeps the unsigned subtraction from wrapping.
        if (error.id == 406) {
            // The parser stands just past the number; point at its start.
            return refuse(position - std::min(position, token.size()),
                          "number out of range: " + shown(token));
        }
        // The library's text after its tag and its own place, with the token it quotes cut.
        std::string what = error.what();
        auto tag = what.find("] ");
        what.erase(0, tag == std::string::npos ? 0 : tag + 2);
        if (what.rfind("parse error", 0) == 0) {
            auto colon = what.find(": ");
            what.erase(0, colon == std::string::npos ? 0 : colon + 2);
        }
        // The library puts the last token it read between single quotes, so a very long string
        // would otherwise land in the message whole.
        const std::string last = "'" + token + "'";
        if (auto at = what.find(last); !token.empty() && at != std::string::npos)
            what.replace(at, last.size(), "'" + shown(token) + "'");
        // The position counts the bytes read so far, so the last one read lies one before it; a
        // position of 0 stays 0.
        fault_ = "parse error at " +
                 lineColumn(text_, position - std::min<std::size_t>(position, 1)) + ": " + what;
        return false;
    }

private:
    // One array or object that is still open. An array collects into items, an object into members
    // and keys; what the other kind uses stays empty.
    struct Frame {
        bool object = false;
        bool group = false;  // an array held by a "group" key
        std::string key;     // the key of the member being read
        Json::array_t items;
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_set<std::string> keys;
    };

    // Returns false so that an event can pass the result straight to the parser, which then stops
    // with fault_ set.
    bool refuse(std::size_t offset, const std::string& what) {
        fault_ = lineColumn(text_, offset) + ": " + what;
        return false;
    }

    bool open(bool object) {
        // Counted before the depth check, so that n is the index of the bracket being opened, also
        // when it is refused.
        const std::size_t n = containers_++;
        // Tested before the push: 160 open levels fit, the 161st is refused.
        if (frames_.size() >= kMaxJsonDepth) {
            // Past the four outer levels each group takes a layer object and an array, so plain
            // group nesting has 78 groups open at 160 levels and gets the message about groups.
            // With 65 to 78 groups such JSON still fits, and DocumentReader::readLayers refuses
            // it.
            const std::size_t at = tokenOffset(text_, Token::Container, n);
            if (groups_ > static_cast<std::size_t>(kMaxGroupDepth))
                return refuse(at, groupsTooDeep());
            return refuse(at, "arrays and objects nest deeper than " +
                                  std::to_string(kMaxJsonDepth) + " levels");
        }
        Frame frame;
        frame.object = object;
        // The parent's key is still in place here, because add() moves it away only when the child
        // is complete.
        frame.group =
            !object && !frames_.empty() && frames_.back().object && frames_.back().key == "group";
        groups_ += frame.group;
        frames_.push_back(std::move(frame));
        return true;
    }

    // Members are kept apart until the object ends: the object type is a vector of pairs with a
    // const key, which copies (deeply) whenever it grows.
    bool close() {
        // The frame leaves the stack before add() runs, so that the finished value goes to its
        // parent, or becomes the root when no frame is left.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        // Undoes the increment made in open(), so groups_ counts the group arrays open at the
        // moment and not those seen so far.
        groups_ -= frame.group;
        if (!frame.object) {
            Json value(Json::value_t::array);
            value.get_ref<Json::array_t&>() = std::move(frame.items);
            return add(std::move(value));
        }
        Json value(Json::value_t::object);
        auto& members = value.get_ref<Json::object_t&>();
        // Room for all members at once keeps emplace_back from growing the vector, and so from
        // those copies.
        members.reserve(frame.members.size());
        // The keys are distinct, so the members go in as they are, without a search for each.
        for (auto& [name, member] : frame.members)
            members.emplace_back(std::move(name), std::move(member));
        return add(std::move(value));
    }

    bool add(Json&& value) {
        // With no open frame the value is the whole document. That may be a bare number or string;
        // DocumentReader::read turns away anything but an object.
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (Frame& frame = frames_.back(); frame.object) {
            // The key is used up here; the next key event sets it anew before another value
            // arrives.
            frame.members.emplace_back(std::move(frame.key), std::move(value));
        } else {
            frame.items.push_back(std::move(value));
        }
        return true;
    }

    std::string_view text_;
    std::vector<Frame> frames_;
    std::size_t groups_ = 0;
    // How many containers have begun so far, and below it how many strings; each is the index
    // tokenOffset needs for the next one.
    std::size_t containers_ = 0;
    std::size_t strings_ = 0;
    Json root_;
    std::string fault_;
};

// An empty place stands for the document's root: "" and "maps" give "maps", while "maps[0]" and
// "name" give "maps[0].name".
std::string member(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
}
std::string element(const std::string& place, std::size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

// Judges by the first letter, which is enough for the JSON type names it gets: "an array", "an
// object", "a string".
std::string article(const std::string& word) {
    return (std::string("aeiou").find(word[0]) != std::string::npos ? "an " : "a ") + word;
}

// Walks the JSON value from the root down, handing each method the path of its value so that
// fail() can name it. Besides the file name and the source folder it keeps no state, and the first
// fault leaves by an exception, so a caller gets a whole Document or none.
class DocumentReader {
public:
    DocumentReader(std::string file, fs::path folder)
        : file_(std::move(file)), folder_(std::move(folder)) {}

    Document read(const Json& root) const {
        expect(root, Json::value_t::object, "");
        checkKeys(root, "", {"focus_map", "maps", "output", "lines"}, "a map document");
        Document doc;
        // The key must be there, but its list may be empty.
        const Json& maps = required(root, "", "maps");
        expect(maps, Json::value_t::array, "maps");
        for (std::size_t i = 0; i < maps.size(); ++i)
            doc.maps.push_back(readMap(maps[i], element("maps", i)));
        // Looked up after the maps are read, since it names one of them. Of several maps with the
        // same name the first is taken. Without the key, focus keeps the model's default.
        if (root.contains("focus_map")) {
            std::string focus = text(root["focus_map"], "focus_map");
            auto it = std::find_if(doc.maps.begin(), doc.maps.end(),
                                   [&](const MapEntry& m) { return m.name == focus; });
            if (it == doc.maps.end()) fail("focus_map", "no map is named " + inQuotes(focus));
            doc.focus = static_cast<std::size_t>(it - doc.maps.begin());
        }
        if (root.contains("output")) doc.output = readOutput(root["output"], "output");
        if (root.contains("lines")) doc.lines = readLines(root["lines"], "lines");
        return doc;
    }

private:
    [[noreturn]] void fail(const std::string& place, const std::string& what) const {
        throw DocumentError(file_ + ": " + (place.empty() ? "" : place + ": ") + what);
    }

    void expect(const Json& value, Json::value_t type, const std::string& place) const {
        // The types must match exactly. The library has separate types for signed, unsigned and
        // floating numbers, so number fields are tested with its is_number functions instead.
        if (value.type() != type) {
            fail(place,
                 "expected " + article(Json(type).type_name()) + ", found " + value.type_name());
        }
    }

    std::string text(const Json& value, const std::string& place) const {
        // An empty string passes; callers that need content test for it themselves.
        expect(value, Json::value_t::string, place);
        return value.get<std::string>();
    }

    const Json& required(const Json& object, const std::string& place, const char* key) const {
        // The const operator[] must not be given a missing key, hence this test first. The
        // optional keys are guarded by contains() for the same reason.
        if (!object.contains(key)) fail(place, std::string("missing key \"") + key + "\"");
        return object[key];
    }

    void checkKeys(const Json& object, const std::string& place,
                   std::initializer_list<const char*> allowed, const char* what) const {
        for (const auto& item : object.items()) {
            if (std::find(allowed.begin(), allowed.end(), item.key()) != allowed.end()) continue;
            // A key "colour" in the first map gives "maps[0].colour: unknown key (a map has name,
            // tables, layers)". The key is text from the document, so it is escaped and cut by
            // shown().
            std::string list;
            for (const char* key : allowed) list += (list.empty() ? "" : ", ") + std::string(key);
            fail(member(place, shown(item.key())),
                 std::string("unknown key (") + what + " has " + list + ")");
        }
    }

    OutputEntry readOutput(const Json& value, const std::string& place) const {
        expect(value, Json::value_t::object, place);
        checkKeys(value, place, {"format", "layer"}, "an output");
        OutputEntry output;
        output.format = text(required(value, place, "format"), member(place, "format"));
        if (output.format.empty()) fail(member(place, "format"), "names no format");
        // The layer may be left out, but an empty name is refused rather than read as left out.
        if (value.contains("layer")) {
            output.layer = text(value["layer"], member(place, "layer"));
            if (output.layer.empty()) fail(member(place, "layer"), "names no layer");
        }
        return output;
    }

    LinesEntry readLines(const Json& value, const std::string& place) const {
        expect(value, Json::value_t::object, place);
        checkKeys(value, place, {"type", "max_segment", "t_srs"}, "a lines entry");
        LinesEntry lines;
        // A missing key keeps the entry's default; a given type must be one the host knows.
        if (value.contains("type")) {
            lines.type = text(value["type"], member(place, "type"));
            if (!host::lineTypeNamed(lines.type))
                fail(member(place, "type"),
                     inQuotes(lines.type) + " is no line type (" + host::lineTypeChoices() + ")");
        }
        if (value.contains("max_segment")) {
            const Json& metres = value["max_segment"];
            const std::string at = member(place, "max_segment");
            // Integers and fractions are both taken: 500 and 0.5 pass, while 0, -1 and "500" in
            // quotes are refused.
            if (!metres.is_number())
                fail(at, std::string("expected a number, found ") + metres.type_name());
            const double m = metres.get<double>();
            if (!std::isfinite(m) || m <= 0) fail(at, "takes a length in metres above 0");
            lines.maxSegment = m;
        }
        if (value.contains("t_srs")) {
            lines.targetSrs = text(value["t_srs"], member(place, "t_srs"));
            // Tested here for being empty and no more; the text goes into the model as it stands.
            if (lines.targetSrs.empty()) fail(member(place, "t_srs"), "names no coordinate system");
        }
        return lines;
    }

    MapEntry readMap(const Json& value, const std::string& place) const {
        expect(value, Json::value_t::object, place);
        checkKeys(value, place, {"name", "tables", "layers"}, "a map");
        MapEntry map;
        // The default is for a missing name; an empty string given in the document is kept.
        map.name = value.contains("name") ? text(value["name"], member(place, "name")) : "Layers";
        if (value.contains("tables")) {
            const Json& tables = value["tables"];
            expect(tables, Json::value_t::array, member(place, "tables"));
            for (std::size_t i = 0; i < tables.size(); ++i)
                map.tables.push_back(readTable(tables[i], element(member(place, "tables"), i)));
        }
        if (value.contains("layers"))
            map.layers = readLayers(value["layers"], member(place, "layers"), 0);
        return map;
    }

    TableEntry readTable(const Json& value, const std::string& place) const {
        expect(value, Json::value_t::object, place);
        checkKeys(value, place, {"name", "source", "encoding", "spatial_reference", "selection"},
                  "a table");
        TableEntry table;
        // The path is kept in the entry, so that a fault met later, when the source is opened, can
        // still be told at its place in the document.
        table.place = place;
        if (value.contains("name")) table.name = text(value["name"], member(place, "name"));
        table.source = source(required(value, place, "source"), member(place, "source"));
        if (value.contains("encoding"))
            table.encoding = encoding(value["encoding"], member(place, "encoding"));
        if (value.contains("spatial_reference")) {
            const std::string at = member(place, "spatial_reference");
            table.spatialReference = text(value["spatial_reference"], at);
            if (table.spatialReference.empty())
                fail(at,
                     "expected a coordinate system (\"EPSG:4326\", WKT, PROJ), found an "
                     "empty string");
        }
        if (value.contains("selection"))
            table.selection = selection(value["selection"], member(place, "selection"));
        return table;
    }

    std::vector<LayerEntry> readLayers(const Json& value, const std::string& place,
                                       int depth) const {
        expect(value, Json::value_t::array, place);
        // Reading nests as deep as the groups do; a bound keeps a hostile file off the stack.
        if (depth > kMaxGroupDepth) {
            fail(place, groupsTooDeep());
        }
        std::vector<LayerEntry> layers;
        for (std::size_t i = 0; i < value.size(); ++i)
            layers.push_back(readLayer(value[i], element(place, i), depth));
        return layers;
    }

    LayerEntry readLayer(const Json& value, const std::string& place, int depth) const {
        expect(value, Json::value_t::object, place);
        checkKeys(
            value, place,
            {"name", "source", "group", "raster", "encoding", "definition_query", "selection"},
            "a layer");
        // Collects the kinds present, for the message: a layer with both "source" and "raster" is
        // told that these two were found, joined by "and". With none of the three, the message
        // leaves out the part about what was found.
        std::string kinds;
        int kindCount = 0;
        for (const char* key : {"source", "group", "raster"}) {
            if (!value.contains(key)) continue;
            kinds += std::string(kindCount++ ? " and \"" : "\"") + key + "\"";
        }
        if (kindCount != 1) {
            fail(place, "a layer needs exactly one of \"source\", \"group\" or \"raster\"" +
                            (kindCount ? ", found " + kinds : std::string()));
        }
        LayerEntry layer;
        layer.place = place;
        if (value.contains("name")) layer.name = text(value["name"], member(place, "name"));
        // Exactly one kind is present from here on. A feature layer keeps the entry's default
        // kind, and "group" alone tells the other two apart.
        if (value.contains("source")) {
            layer.source = source(value["source"], member(place, "source"));
        } else {
            layer.kind =
                value.contains("group") ? LayerEntry::Kind::Group : LayerEntry::Kind::Raster;
            // After this loop a group or raster is known to hold none of these keys, so the three
            // optional reads at the end of the method act on feature layers alone.
            for (const char* key : {"encoding", "definition_query", "selection"})
                if (value.contains(key))
                    fail(member(place, key), "only a feature layer (one with \"source\") has one");
            // The step to depth + 1 is what readLayers measures against kMaxGroupDepth.
            if (layer.kind == LayerEntry::Kind::Group)
                layer.group = readLayers(value["group"], member(place, "group"), depth + 1);
            else
                layer.source = source(value["raster"], member(place, "raster"));
        }
        if (value.contains("encoding"))
            layer.encoding = encoding(value["encoding"], member(place, "encoding"));
        if (value.contains("definition_query"))
            layer.definitionQuery =
                text(value["definition_query"], member(place, "definition_query"));
        if (value.contains("selection"))
            layer.selection = selection(value["selection"], member(place, "selection"));
        return layer;
    }

    std::string source(const Json& value, const std::string& place) const {
        std::string s = text(value, place);
        if (s.empty()) fail(place, "expected a path or connection string, found an empty string");
        return resolveSource(s, folder_);
    }

    // An encoding is checked here, so that a document naming one iconv does not know fails at
    // its place before any source is opened.
    std::string encoding(const Json& value, const std::string& place) const {
        std::string name = text(value, place);
        if (!host::gdal::knownEncoding(name)) {
            fail(place, "expected an encoding iconv knows (\"ISO-8859-1\", \"CP1252\", …), found " +
                            inQuotes(name));
        }
        return name;
    }

    Selection selection(const Json& value, const std::string& place) const {
        Selection sel;
        // An empty list is accepted: it leaves ids empty and where unset.
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                const Json& id = value[i];
                // The library stores a whole number without a sign as unsigned, so -1 (signed) as
                // well as 1.0 and 1e3 (floating) fail the first test. The second keeps the id
                // within int64_t: 9223372036854775807 passes, 9223372036854775808 does not.
                bool valid =
                    id.is_number_unsigned() &&
                    id.get<std::uint64_t>() <=
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
                if (!valid) {
                    fail(element(place, i), std::string("expected an object id (a whole number, 0 "
                                                        "or more), found ") +
                                                shownValue(id));
                }
                sel.ids.push_back(id.get<std::int64_t>());
            }
        } else if (value.is_object() && value.size() == 1 && value.contains("where")) {
            // The size test above means that no other key may stand beside "where".
            sel.where = text(value["where"], member(place, "where"));
        } else {
            fail(place, "expected a list of object ids or {\"where\": …}");
        }
        return sel;
    }

    std::string file_;
    fs::path folder_;
};

// Closes what it holds unless released; failures on the way out of an error are not reported.
class FileDescriptor {
public:
    // Takes ownership. A negative value means nothing is held, so the result of a failed open can
    // be wrapped first and tested afterwards.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor does nothing more and closing is up to the caller.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string readFile(const std::string& path) {
    const auto error = [&](const std::string& what) { return DocumentError(path + ": " + what); };
    // Reads errno when called, so it has to come straight after the call that failed.
    const auto withErrno = [](const std::string& what) {
        return what + " (" + std::strerror(errno) + ")";
    };
    // 16 * 1024 * 1024 shifted right by 20 is 16, shown as "16 MiB".
    const std::string limit = std::to_string(kMaxMapDocumentBytes >> 20) + " MiB";
    // Non-blocking, so that a FIFO without a writer does not hold the open; the checks are on the
    // opened file, so nothing can be swapped in between checking and reading.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) throw error(withErrno("cannot open the map document"));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throw error(withErrno("cannot read the map document"));
    if (!S_ISREG(status.st_mode))
        throw error(std::string("is ") + host::fileKind(status.st_mode) + ", not a map document");
    const std::string tooLarge = "is larger than " + limit + "; no map document needs that much";
    // Tested ahead of the reserve below, which therefore asks for at most the limit and one byte.
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxMapDocumentBytes) throw error(tooLarge);

    // At most one byte past the limit, in case the file grew after fstat.
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size) + 1);
    char buffer[1 << 16];
    for (;;) {
        // With the text exactly at the limit, want is 1: reading nothing then means the file ends
        // there and is accepted, while one more byte is refused below. want cannot reach 0, as the
        // loop throws once the text is past the limit, so got == 0 does mean the end of the file.
        const std::size_t want = std::min(sizeof buffer, kMaxMapDocumentBytes + 1 - text.size());
        const ssize_t got = ::read(fd.get(), buffer, want);
        // A signal interrupted the read before it delivered anything, so it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw error(withErrno("cannot read the map document"));
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxMapDocumentBytes) throw error(tooLarge);
    }
    // Released first, so that the destructor does not close the descriptor again when this close
    // reports an error.
    if (::close(fd.release()) != 0) throw error(withErrno("cannot close the map document"));
    return text;
}

}  // namespace

std::string readMapDocumentFile(const std::string& path) { return readFile(path); }

Document parseMapDocument(const std::string& text, const std::string& file) {
    // The library takes a NUL byte for the end of the text and would drop what follows it.
    if (auto nul = text.find('\0'); nul != std::string::npos) {
        throw DocumentError(file + ": " + lineColumn(text, nul) +
                            ": a NUL byte; a map document is text");
    }
    JsonBuilder builder(text);
    // False after a syntax error as well as after a refusal by the builder; both leave their
    // reason in fault().
    if (!Json::sax_parse(text, &builder)) {
        throw DocumentError(file + ": " +
                            (builder.fault().empty() ? "cannot be parsed" : builder.fault()));
    }
    // The reader relies on what the builder has made sure of: distinct keys, no NUL characters and
    // bounded nesting. The file name serves for messages and to find the folder.
    return DocumentReader(file, folderOf(file)).read(builder.root());
}

}  // namespace app
