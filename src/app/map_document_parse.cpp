#include "app/map_document_parse.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>

#include "app/map_document.h"
#include "app/map_document_model.h"

namespace app {
namespace {

using namespace document;

std::string member(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
}
std::string element(const std::string& place, std::size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

std::string article(const std::string& word) {
    return (std::string("aeiou").find(word[0]) != std::string::npos ? "an " : "a ") + word;
}

constexpr int kMaxGroupDepth = 64;

class DocumentReader {
public:
    DocumentReader(std::string file, fs::path folder)
        : file_(std::move(file)), folder_(std::move(folder)) {}

    Document read(const Json& root) const {
        expect(root, Json::value_t::object, "");
        checkKeys(root, "", {"focus_map", "maps"}, "a map document");
        Document doc;
        const Json& maps = required(root, "", "maps");
        expect(maps, Json::value_t::array, "maps");
        for (std::size_t i = 0; i < maps.size(); ++i)
            doc.maps.push_back(readMap(maps[i], element("maps", i)));
        if (root.contains("focus_map")) {
            std::string focus = text(root["focus_map"], "focus_map");
            auto it = std::find_if(doc.maps.begin(), doc.maps.end(),
                                   [&](const MapEntry& m) { return m.name == focus; });
            if (it == doc.maps.end()) fail("focus_map", "no map is named \"" + focus + "\"");
            doc.focus = static_cast<std::size_t>(it - doc.maps.begin());
        }
        return doc;
    }

private:
    [[noreturn]] void fail(const std::string& place, const std::string& what) const {
        throw DocumentError(file_ + ": " + (place.empty() ? "" : place + ": ") + what);
    }

    void expect(const Json& value, Json::value_t type, const std::string& place) const {
        if (value.type() != type) {
            fail(place,
                 "expected " + article(Json(type).type_name()) + ", found " + value.type_name());
        }
    }

    std::string text(const Json& value, const std::string& place) const {
        expect(value, Json::value_t::string, place);
        return value.get<std::string>();
    }

    const Json& required(const Json& object, const std::string& place, const char* key) const {
        if (!object.contains(key)) fail(place, std::string("missing key \"") + key + "\"");
        return object[key];
    }

    void checkKeys(const Json& object, const std::string& place,
                   std::initializer_list<const char*> allowed, const char* what) const {
        for (const auto& item : object.items()) {
            if (std::find(allowed.begin(), allowed.end(), item.key()) != allowed.end()) continue;
            std::string list;
            for (const char* key : allowed) list += (list.empty() ? "" : ", ") + std::string(key);
            fail(member(place, item.key()),
                 std::string("unknown key (") + what + " has " + list + ")");
        }
    }

    MapEntry readMap(const Json& value, const std::string& place) const {
        expect(value, Json::value_t::object, place);
        checkKeys(value, place, {"name", "tables", "layers"}, "a map");
        MapEntry map;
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
        checkKeys(value, place, {"name", "source", "selection"}, "a table");
        TableEntry table;
        table.place = place;
        if (value.contains("name")) table.name = text(value["name"], member(place, "name"));
        table.source = source(required(value, place, "source"), member(place, "source"));
        if (value.contains("selection"))
            table.selection = selection(value["selection"], member(place, "selection"));
        return table;
    }

    std::vector<LayerEntry> readLayers(const Json& value, const std::string& place,
                                       int depth) const {
        expect(value, Json::value_t::array, place);
        // Reading nests as deep as the groups do; a bound keeps a hostile file off the stack.
        if (depth > kMaxGroupDepth) {
            fail(place,
                 "group layers nest deeper than " + std::to_string(kMaxGroupDepth) + " levels");
        }
        std::vector<LayerEntry> layers;
        for (std::size_t i = 0; i < value.size(); ++i)
            layers.push_back(readLayer(value[i], element(place, i), depth));
        return layers;
    }

    LayerEntry readLayer(const Json& value, const std::string& place, int depth) const {
        expect(value, Json::value_t::object, place);
        checkKeys(value, place,
                  {"name", "source", "group", "raster", "definition_query", "selection"},
                  "a layer");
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
        if (value.contains("source")) {
            layer.source = source(value["source"], member(place, "source"));
        } else {
            layer.kind =
                value.contains("group") ? LayerEntry::Kind::Group : LayerEntry::Kind::Raster;
            for (const char* key : {"definition_query", "selection"})
                if (value.contains(key))
                    fail(member(place, key), "only a feature layer (one with \"source\") has one");
            if (layer.kind == LayerEntry::Kind::Group)
                layer.group = readLayers(value["group"], member(place, "group"), depth + 1);
            else
                layer.source = source(value["raster"], member(place, "raster"));
        }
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

    Selection selection(const Json& value, const std::string& place) const {
        Selection sel;
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                const Json& id = value[i];
                bool valid =
                    id.is_number_unsigned() &&
                    id.get<std::uint64_t>() <=
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
                if (!valid) {
                    fail(element(place, i), std::string("expected an object id (a whole number, 0 "
                                                        "or more), found ") +
                                                id.dump());
                }
                sel.ids.push_back(id.get<std::int64_t>());
            }
        } else if (value.is_object() && value.size() == 1 && value.contains("where")) {
            sel.where = text(value["where"], member(place, "where"));
        } else {
            fail(place, "expected a list of object ids or {\"where\": …}");
        }
        return sel;
    }

    std::string file_;
    fs::path folder_;
};

std::string readFile(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw DocumentError(path + ": is a folder, not a map document");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw DocumentError(path + ": cannot open the map document (" + std::strerror(errno) + ")");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw DocumentError(path + ": cannot read the map document");
    return text.str();
}

}  // namespace

std::string readMapDocumentFile(const std::string& path) { return readFile(path); }

Document parseMapDocument(const std::string& text, const std::string& file) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // Drop nlohmann's "[json.exception.parse_error.101] " tag; its line and column stay.
        std::string what = e.what();
        auto tag = what.find("] ");
        throw DocumentError(file + ": " + (tag == std::string::npos ? what : what.substr(tag + 2)));
    }
    return DocumentReader(file, folderOf(file)).read(root);
}

}  // namespace app
