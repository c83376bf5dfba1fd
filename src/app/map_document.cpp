/*
 * Turns a JSON map document into a host application and back, and builds an application straight
 * from lists of sources. Loading parses the whole file, has DocumentReader check it into a plain
 * Document and only then hands that to a MapBuilder, so a malformed document is refused before
 * anything is built. Saving runs the other way: DocumentCollector fills the same Document from the
 * application, documentJson turns it into JSON and print lays it out as text. Both directions
 * share the source helpers, which work against the document's folder. A problem found in the
 * document ends the work at once as a DocumentError.
 */
#include "app/map_document.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "host/gdal/map_builder.h"
#include "host/host_error.h"
#include "host/layers.h"

namespace app {
namespace {

namespace fs = std::filesystem;
// Ordered, so that a document is written in the order people read it and the first unknown key
// reported is the first in the file.
using Json = nlohmann::ordered_json;
using host::Ref;

// The document as plain values: reading checks the JSON into this and then builds from it;
// writing collects it from the application and then prints it (selections as ids only). Places
// are JSON paths for messages ("maps[0].layers[1]").
struct Selection {
    std::vector<std::int64_t> ids;
    // When this is set the reader leaves ids empty, and select() looks only at the filter. The
    // collector does not set it: it stores the selected ids, so a filter that was loaded is saved
    // as the ids it selected.
    std::optional<std::string> where;
};

// The kind decides which fields count: a group uses its children and has no source, a raster has a
// source only, and a feature layer may also have a definition query and a selection. Place is
// filled by the reader alone, for messages raised later in build().
struct LayerEntry {
    enum class Kind { Feature, Group, Raster };
    Kind kind = Kind::Feature;
    std::string place;
    std::string name;
    std::string source;  // Feature and Raster
    std::string definitionQuery;
    std::optional<Selection> selection;
    // Holding a vector of the type still being defined is allowed since C++17 and lets groups nest
    // without pointers.
    std::vector<LayerEntry> group;
};

struct TableEntry {
    std::string place;
    std::string name;
    std::string source;
    std::optional<Selection> selection;
};

struct MapEntry {
    std::string name;
    std::vector<TableEntry> tables;
    std::vector<LayerEntry> layers;
};

struct Document {
    std::vector<MapEntry> maps;
    // An index into maps. It is 0 as well when there are no maps, so check that maps is not empty
    // before using it.
    std::size_t focus = 0;
};

constexpr const char* kLayerNameSuffix = "|layername=";

// The path part of a source and its optional "|layername=NAME" suffix.
std::pair<std::string, std::string> splitSource(const std::string& source) {
    // The suffix keeps its marker, so path + suffix gives back the source:
    // "a.gpkg|layername=roads" splits into "a.gpkg" and "|layername=roads". Without the marker the
    // suffix is empty and the same joining still works.
    auto at = source.find(kLayerNameSuffix);
    if (at == std::string::npos) return {source, ""};
    return {source.substr(0, at), source.substr(at)};
}

// GDAL's virtual file systems, URLs and driver-prefixed connection strings ("PG:…", "GPKG:…")
// are no file paths to resolve.
bool isPlainPath(const std::string& path) {
    if (path.rfind("/vsi", 0) == 0 || path.find("://") != std::string::npos) return false;
    auto colon = path.find(':');
    if (colon == std::string::npos || colon == 0) return true;
    // Only a letter followed by letters, digits or underscores up to the first colon counts as a
    // driver prefix. "GPKG:a.gpkg:roads" has one, while "dir/a:b.shp" does not, because of the
    // slash before the colon, and stays a path.
    bool prefix =
        std::isalpha(static_cast<unsigned char>(path[0])) &&
        std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    return !prefix;
}

// With the folder "/data/maps", "../gis/a.gpkg|layername=roads" becomes
// "/data/gis/a.gpkg|layername=roads". The suffix is taken off first so that normalizing touches
// the path alone. The file is not looked up here, so a source that does not exist resolves too.
std::string resolveSource(const std::string& source, const fs::path& folder) {
    auto [path, suffix] = splitSource(source);
    if (!isPlainPath(path) || fs::path(path).is_absolute()) return source;
    return (folder / path).lexically_normal().string() + suffix;
}

// Relative to the document's folder when the file is inside it or in a folder beside it;
// otherwise absolute, so that the document does not depend on the folder it was written from.
std::string relativeSource(const std::string& source, const fs::path& folder) {
    auto [path, suffix] = splitSource(source);
    if (!isPlainPath(path)) return source;
    fs::path absolute = fs::absolute(path).lexically_normal();
    std::error_code ec;
    // The overload with an error code reports failure without throwing. An empty result means that
    // no relative form exists, as between two Windows drives, and the absolute path is written
    // then.
    fs::path relative = fs::relative(absolute, folder, ec);
    if (ec || relative.empty()) return absolute.string() + suffix;
    // Counts the steps up out of the folder. From "/data/maps", "/data/maps/a.shp" gives "a.shp"
    // (0) and "/data/gis/a.shp" gives "../gis/a.shp" (1), both kept relative; "/home/a.shp" gives
    // "../../home/a.shp" (2) and is written as an absolute path.
    int up = 0;
    for (const auto& part : relative) up += part == "..";
    return (up <= 1 ? relative : absolute).string() + suffix;
}

std::string member(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
}
std::string element(const std::string& place, std::size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

std::string article(const std::string& word) {
    return (std::string("aeiou").find(word[0]) != std::string::npos ? "an " : "a ") + word;
}

// A map's own layer list is read at depth 0 and each group's list one deeper. The list inside the
// 64th nested group is at depth 64 and still passes; the one inside a 65th is at 65 and is
// refused.
constexpr int kMaxGroupDepth = 64;

// Call read() first and pass its result to build(). The object keeps only the file name for
// messages and the folder for sources, so its methods are const and everything learned from the
// JSON travels in the Document. The read methods check a value's type before its keys and extend
// the place as they go down.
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
            // The name is matched against maps already read, so this has to follow the loop above.
            // If several maps share the name, the first gets the focus; if the document has no
            // maps, naming one is an error.
            auto it = std::find_if(doc.maps.begin(), doc.maps.end(),
                                   [&](const MapEntry& m) { return m.name == focus; });
            if (it == doc.maps.end()) fail("focus_map", "no map is named \"" + focus + "\"");
            doc.focus = static_cast<std::size_t>(it - doc.maps.begin());
        }
        return doc;
    }

    // Tables and layers are added without naming a map, so they must come right after the addMap
    // of their own map. A source that gives a table or layer that is not valid does not stop the
    // build; a filter or definition query that the host rejects does, through guarded().
    Ref<host::IApplication> build(const Document& doc) const {
        host::gdal::MapBuilder builder;
        for (std::size_t i = 0; i < doc.maps.size(); ++i) {
            const MapEntry& map = doc.maps[i];
            builder.addMap(map.name, i == doc.focus);
            for (const TableEntry& t : map.tables) addTable(builder, t);
            for (const LayerEntry& l : map.layers) addLayer(builder, l, nullptr);
        }
        return builder.application();
    }

  private:
    // Throws in each case, so callers go on as if the check had passed. An empty place stands for
    // the document's root and is left out; otherwise a message reads "roads.json: maps[0].name:
    // expected a string, found number".
    [[noreturn]] void fail(const std::string& place, const std::string& what) const {
        throw DocumentError(file_ + ": " + (place.empty() ? "" : place + ": ") + what);
    }

    // The wanted type's name comes from an empty JSON value of that type, so both halves of the
    // message use nlohmann's own words.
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

    // The test must come first: nlohmann's const operator[] has undefined behaviour for a key that
    // is not there. The reference returned points into the parsed document and lives no longer
    // than it.
    const Json& required(const Json& object, const std::string& place, const char* key) const {
        if (!object.contains(key)) fail(place, std::string("missing key \"") + key + "\"");
        return object[key];
    }

    // Refusing unknown keys makes a misspelt one an error instead of a setting silently ignored. A
    // map with the key "layer" gives "maps[0].layer: unknown key (a map has name, tables,
    // layers)". The value must already be known to be an object, since items() on an array would
    // yield indexes as keys.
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
        // A map without a name gets the same one buildFromSources uses, and "focus_map" can refer
        // to it by that name.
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
        // Gathers the kind keys that are present for the message: with two of them it ends in:
        // found "source" and "group". With none, that ending is dropped. Past the check below
        // exactly one key is there, so the branches that follow need not consider mixtures.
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
            // Checked before the group's children are read, so the misplaced key is reported ahead
            // of any problem inside the group. After this, the two optional keys read further down
            // can belong to a feature layer only.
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
        // An empty list is a valid selection of nothing. It differs from a missing key, which
        // leaves the entry's optional unset, so that build() makes no select call.
        Selection sel;
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                const Json& id = value[i];
                // The parser stores a whole number without a minus sign as unsigned, so -1, 2.0
                // and "3" fail the type test. The range is compared as unsigned 64-bit:
                // 9223372036854775807 passes, and 9223372036854775808 is refused instead of
                // turning negative in the conversion below.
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

    void addTable(host::gdal::MapBuilder& builder, const TableEntry& entry) const {
        auto table = builder.addTable(entry.source, entry.name);
        if (entry.selection) select(builder, table, *entry.selection, entry.place);
    }

    // A filter needs the data; on a table or layer that is not valid it selects nothing.
    template <class T>
    void select(host::gdal::MapBuilder& builder, const Ref<T>& target, const Selection& sel,
                const std::string& place) const {
        guarded(member(place, "selection"), [&] {
            if (!sel.where)
                builder.select(target, sel.ids);
            else if (target->Valid())
                builder.selectWhere(target, *sel.where);
        });
    }

    // A null group means the map's top level. A group is added before its children because each
    // child is given the new group as its parent; the recursion is bounded by the depth the reader
    // has already checked.
    void addLayer(host::gdal::MapBuilder& builder, const LayerEntry& entry,
                  const Ref<host::IGroupLayer>& group) const {
        switch (entry.kind) {
            case LayerEntry::Kind::Group: {
                auto added = builder.addGroup(entry.name, group);
                for (const LayerEntry& child : entry.group) addLayer(builder, child, added);
                return;
            }
            case LayerEntry::Kind::Raster:
                builder.addRaster(entry.source, entry.name, group);
                return;
            case LayerEntry::Kind::Feature:
                break;
        }
        auto layer = builder.addLayer(entry.source, entry.name, group);
        if (!entry.definitionQuery.empty()) {
            guarded(member(entry.place, "definition_query"),
                    [&] { builder.setDefinitionQuery(layer, entry.definitionQuery); });
        }
        // Comes after the definition query, so the selection is made on a layer that already has
        // its query.
        if (entry.selection) select(builder, layer, *entry.selection, entry.place);
    }

    // The host's failures (a filter the driver does not understand) told at their place.
    template <class F>
    void guarded(const std::string& place, F&& step) const {
        // A HostError becomes a DocumentError carrying the file and place; exceptions of other
        // types pass through unchanged.
        try {
            step();
        } catch (const host::HostError& e) {
            fail(place, e.description());
        }
    }

    std::string file_;
    fs::path folder_;
};

std::string readFile(const std::string& path) {
    std::error_code ec;
    // On Linux a folder can be opened for reading, so testing the stream alone would not catch
    // one. With the error code a missing path does not throw here and gets its message from the
    // failed open below.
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

// The counterpart of DocumentReader: it walks the application's maps, tables and layers into a
// Document. It stops with an error at the first one whose source cannot be written, rather than
// leaving it out of the file.
class DocumentCollector {
  public:
    DocumentCollector(std::string file, fs::path folder)
        : file_(std::move(file)), folder_(std::move(folder)) {}

    Document collect(const Ref<host::IApplication>& app) const {
        Document doc;
        int focus = -1;
        for (const auto& map : host::gdal::documentMaps(app, &focus)) {
            MapEntry entry;
            entry.name = map->Name();
            if (map.Is<host::IStandaloneTableCollection>()) {
                auto tables = map.As<host::IStandaloneTableCollection>();
                for (std::int32_t i = 0; i < tables->StandaloneTableCount(); ++i)
                    entry.tables.push_back(table(tables->StandaloneTable(i)));
            }
            for (std::int32_t i = 0; i < map->LayerCount(); ++i)
                entry.layers.push_back(layer(map->Layer(i)));
            doc.maps.push_back(std::move(entry));
        }
        // The index stays negative when no focus map is reported; the first map is taken then.
        doc.focus = focus < 0 ? 0 : static_cast<std::size_t>(focus);
        return doc;
    }

  private:
    [[noreturn]] void cannotSave(const std::string& what, const std::string& name,
                                 const std::string& why) const {
        throw DocumentError(file_ + ": cannot save " + what + " \"" + name + "\": " + why);
    }

    std::string source(const host::gdal::SourceInfo& info, const std::string& what,
                       const std::string& name) const {
        if (info.source.empty()) cannotSave(what, name, "its data is not in a file");
        return relativeSource(info.source, folder_);
    }

    static std::optional<Selection> selection(const host::gdal::SourceInfo& info) {
        // No selected ids gives no selection at all, so the "selection" key is not written.
        if (info.selection.empty()) return std::nullopt;
        return Selection{info.selection, std::nullopt};
    }

    TableEntry table(const Ref<host::IStandaloneTable>& t) const {
        TableEntry entry;
        entry.name = t->Name();
        host::gdal::SourceInfo info;
        if (!host::gdal::describeSource(t, info))
            cannotSave("table", entry.name, "its source is not known");
        entry.source = source(info, "table", entry.name);
        entry.selection = selection(info);
        return entry;
    }

    LayerEntry layer(const Ref<host::ILayer>& l) const {
        LayerEntry entry;
        entry.name = l->Name();
        // Groups are handled before the source is asked for, since they are saved as their name
        // and children only.
        if (l.Is<host::IGroupLayer>()) {
            entry.kind = LayerEntry::Kind::Group;
            auto group = l.As<host::IGroupLayer>();
            for (std::int32_t i = 0; i < group->Count(); ++i)
                entry.group.push_back(layer(group->Layer(i)));
            return entry;
        }
        host::gdal::SourceInfo info;
        if (!host::gdal::describeSource(l, info))
            cannotSave("layer", entry.name, "its source is not known");
        entry.kind = info.isRaster ? LayerEntry::Kind::Raster : LayerEntry::Kind::Feature;
        entry.source = source(info, "layer", entry.name);
        if (!info.isRaster) {
            entry.definitionQuery = info.definitionQuery;
            entry.selection = selection(info);
        }
        return entry;
    }

    std::string file_;
    fs::path folder_;
};

Json layerJson(const LayerEntry& layer) {
    Json j = Json::object();
    j["name"] = layer.name;
    switch (layer.kind) {
        case LayerEntry::Kind::Group: {
            Json group = Json::array();
            for (const LayerEntry& child : layer.group) group.push_back(layerJson(child));
            j["group"] = std::move(group);
            break;
        }
        case LayerEntry::Kind::Raster:
            j["raster"] = layer.source;
            break;
        case LayerEntry::Kind::Feature:
            j["source"] = layer.source;
            if (!layer.definitionQuery.empty()) j["definition_query"] = layer.definitionQuery;
            if (layer.selection) j["selection"] = layer.selection->ids;
            break;
    }
    return j;
}

Json documentJson(const Document& doc) {
    Json root = Json::object();
    // Without maps there is no name to write and index 0 would be out of range. The reader accepts
    // a document without this key.
    if (!doc.maps.empty()) root["focus_map"] = doc.maps[doc.focus].name;
    Json maps = Json::array();
    for (const MapEntry& map : doc.maps) {
        Json tables = Json::array();
        for (const TableEntry& t : map.tables) {
            // Each inner pair starts with a string, which makes nlohmann build an object from the
            // list and not an array of arrays.
            Json j = {{"name", t.name}, {"source", t.source}};
            if (t.selection) j["selection"] = t.selection->ids;
            tables.push_back(std::move(j));
        }
        Json layers = Json::array();
        for (const LayerEntry& l : map.layers) layers.push_back(layerJson(l));
        maps.push_back(
            {{"name", map.name}, {"tables", std::move(tables)}, {"layers", std::move(layers)}});
    }
    root["maps"] = std::move(maps);
    return root;
}

// Like nlohmann's indented dump, but a list of ids stays on one line. Names come from files and
// drivers; a stray byte in one must not stop the save.
void print(std::ostream& out, const Json& value, int indent) {
    // By default dump() throws on bytes that are not valid UTF-8; the replace handler writes the
    // Unicode replacement character in their place.
    auto scalar = [](const Json& v) {
        return v.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    // Objects, and arrays holding an array or object, are spread over lines; the rest goes on one
    // line, so ids print as [1, 2] and an empty list as []. For a spread value the caller has
    // already indented the opening bracket: at indent 2 the members get 4 spaces and the closing
    // bracket 2.
    const bool nested =
        value.is_object() ||
        (value.is_array() &&
         std::any_of(value.begin(), value.end(), [](const Json& v) { return v.is_structured(); }));
    if (!nested || value.empty()) {
        if (!value.is_array()) {
            out << scalar(value);
            return;
        }
        out << "[";
        for (std::size_t i = 0; i < value.size(); ++i) out << (i ? ", " : "") << scalar(value[i]);
        out << "]";
        return;
    }
    const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
    out << (value.is_object() ? "{\n" : "[\n");
    std::size_t i = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++i) {
        out << pad;
        if (value.is_object()) out << scalar(Json(it.key())) << ": ";
        print(out, *it, indent + 2);
        out << (i + 1 < value.size() ? ",\n" : "\n");
    }
    out << std::string(static_cast<std::size_t>(indent), ' ') << (value.is_object() ? "}" : "]");
}

// Made absolute before the parent is taken, because "roads.json" alone has an empty parent; run in
// "/data" it gives "/data". Sources resolved against it are then absolute too.
fs::path folderOf(const std::string& file) {
    return fs::absolute(file).lexically_normal().parent_path();
}

}  // namespace

// An empty file is a parse error like any other malformed text. The whole document is read and
// checked before build() starts, and the reader's path is used as given in messages.
Ref<host::IApplication> loadMapDocument(const std::string& path) {
    std::string text = readFile(path);
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // Drop nlohmann's "[json.exception.parse_error.101] " tag; its line and column stay.
        std::string what = e.what();
        auto tag = what.find("] ");
        throw DocumentError(path + ": " + (tag == std::string::npos ? what : what.substr(tag + 2)));
    }
    DocumentReader reader(path, folderOf(path));
    return reader.build(reader.read(root));
}

// The document is collected and printed to memory before the file is opened, because opening
// truncates it. A layer that cannot be saved therefore throws while an existing file at the path
// is still untouched.
void saveMapDocument(const Ref<host::IApplication>& app, const std::string& path) {
    Document doc = DocumentCollector(path, folderOf(path)).collect(app);
    std::ostringstream text;
    print(text, documentJson(doc), 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw DocumentError(path + ": cannot write the map document (" + std::strerror(errno) +
                            ")");
    }
    out << text.str() << '\n';
    // Buffered text may reach the disk only on closing, so a full disk can show up here; the
    // stream has to be tested after the close, not just after the write.
    out.close();
    if (!out) throw DocumentError(path + ": cannot write the map document");
}

// Stricter than loading a document: the first source that does not open ends the build, where a
// document keeps it as a table or layer that is not valid. Tables are tried before layers, and the
// message names the option the source belongs to. Sources go to the builder as given, without
// being resolved against a folder here.
Ref<host::IApplication> buildFromSources(const std::vector<std::string>& tables,
                                         const std::vector<std::string>& layers) {
    host::gdal::MapBuilder builder;
    builder.addMap("Layers", true);
    for (const std::string& source : tables) {
        if (!builder.addTable(source)->Valid())
            throw DocumentError("--table " + source + ": the source cannot be opened");
    }
    for (const std::string& source : layers) {
        if (!builder.addLayer(source)->Valid())
            throw DocumentError("--layer " + source + ": the source cannot be opened");
    }
    return builder.application();
}

}  // namespace app
