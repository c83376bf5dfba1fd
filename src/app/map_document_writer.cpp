/*
 * Saves the application's maps as a JSON document. saveMapDocument has the collector turn the live
 * maps, tables and layers into a plain Document, adds the run's output and line choices, lays the
 * whole out as JSON and prints it into memory. Only then is a file made, so a table or layer whose
 * source cannot be told stops the save while the disk is still untouched. The write fills a
 * temporary file beside the target and renames it into place, asking checkMapDocumentTarget once
 * more just before.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/map_document.h"
#include "app/map_document_model.h"
#include "host/connection_text.h"
#include "host/file_identity.h"
#include "host/gdal/map_builder.h"
#include "host/layers.h"

namespace app {
namespace {

using namespace document;
using host::Ref;

class DocumentCollector {
public:
    DocumentCollector(std::string file, fs::path folder)
        : file_(std::move(file)), folder_(std::move(folder)) {}

    Document collect(const Ref<host::IApplication>& app) const {
        Document doc;
        int focus = -1;
        // One entry is pushed for each map, in the order given, because doc.focus is an index into
        // the same list.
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
        // A focus still at -1 becomes the first map.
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
        // A source may be described and yet be empty; that is refused here, apart from the
        // callers' refusal of one that describeSource cannot tell.
        if (info.source.empty()) cannotSave(what, name, "its data is not in a file");
        // A document is no place for a password: libpq finds it again in PGPASSWORD, ~/.pgpass
        // or a service file.
        return host::withoutPassword(relativeSource(info.source, folder_));
    }

    static std::optional<Selection> selection(const host::gdal::SourceInfo& info) {
        // An empty list of ids becomes no selection at all, so the document leaves the key out.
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
        // Tables alone take their coordinate system into the document; layer() saves none.
        entry.spatialReference = info.spatialReference;
        entry.encoding = info.encoding;
        entry.selection = selection(info);
        return entry;
    }

    LayerEntry layer(const Ref<host::ILayer>& l) const {
        LayerEntry entry;
        entry.name = l->Name();
        // A group has children in place of a source, so it returns before describeSource is asked.
        // The recursion keeps the nesting, and one child that cannot be saved refuses the whole
        // document.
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
        // A raster keeps its name and source only, which is all that layerJson writes for one.
        if (!info.isRaster) {
            entry.encoding = info.encoding;
            entry.definitionQuery = info.definitionQuery;
            entry.selection = selection(info);
        }
        return entry;
    }

    // The path as given, used only to open error messages; folder_ is what sources are made
    // relative to.
    std::string file_;
    fs::path folder_;
};

// No key names the kind: a reader tells it from which of "group", "raster" or "source" is there. A
// group without children still gets "group": [].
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
            if (!layer.encoding.empty()) j["encoding"] = layer.encoding;
            if (!layer.definitionQuery.empty()) j["definition_query"] = layer.definitionQuery;
            if (layer.selection) j["selection"] = layer.selection->ids;
            break;
    }
    return j;
}

Json documentJson(const Document& doc) {
    Json root = Json::object();
    // With no maps doc.focus is 0 and would index past the end, hence the check.
    if (!doc.maps.empty()) root["focus_map"] = doc.maps[doc.focus].name;
    Json maps = Json::array();
    for (const MapEntry& map : doc.maps) {
        Json tables = Json::array();
        for (const TableEntry& t : map.tables) {
            Json j = {{"name", t.name}, {"source", t.source}};
            if (!t.encoding.empty()) j["encoding"] = t.encoding;
            if (!t.spatialReference.empty()) j["spatial_reference"] = t.spatialReference;
            if (t.selection) j["selection"] = t.selection->ids;
            tables.push_back(std::move(j));
        }
        Json layers = Json::array();
        for (const LayerEntry& l : map.layers) layers.push_back(layerJson(l));
        maps.push_back(
            {{"name", map.name}, {"tables", std::move(tables)}, {"layers", std::move(layers)}});
    }
    root["maps"] = std::move(maps);
    if (!doc.output.format.empty()) {
        Json output = {{"format", doc.output.format}};
        if (!doc.output.layer.empty()) output["layer"] = doc.output.layer;
        root["output"] = std::move(output);
    }
    if (!doc.lines.empty()) {
        Json lines = Json::object();
        if (!doc.lines.type.empty()) lines["type"] = doc.lines.type;
        // Tested for being set, not for its value, so a given 0 would be written too.
        if (doc.lines.maxSegment) lines["max_segment"] = *doc.lines.maxSegment;
        if (!doc.lines.targetSrs.empty()) lines["t_srs"] = doc.lines.targetSrs;
        root["lines"] = std::move(lines);
    }
    return root;
}

// Like nlohmann's indented dump, but a list of ids stays on one line. Names come from files and
// drivers; a stray byte in one must not stop the save.
void print(std::ostream& out, const Json& value, int indent) {
    // By default dump throws on invalid UTF-8; `replace` puts U+FFFD for the bad bytes. The -1
    // keeps a value on one line, and the false leaves letters beyond ASCII unescaped.
    auto scalar = [](const Json& v) {
        return v.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    // An array is broken over lines only when it holds an object or another array: ids 3, 7 and 12
    // print as [3, 7, 12], while a list of layers gets a line for each brace.
    const bool nested =
        value.is_object() ||
        (value.is_array() &&
         std::any_of(value.begin(), value.end(), [](const Json& v) { return v.is_structured(); }));
    // Empty values end here as well: an object prints as {} through scalar, and an array as []
    // because the loop has nothing to do.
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
    // The opening bracket is not indented, since the caller has already written the padding and
    // key before it. At indent 2 the members stand at 4 and the closing bracket at 2.
    const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
    out << (value.is_object() ? "{\n" : "[\n");
    std::size_t i = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++i) {
        out << pad;
        // Only an object's iterator has a key; asking an array's would throw. Wrapping the key in
        // Json quotes and escapes it.
        if (value.is_object()) out << scalar(Json(it.key())) << ": ";
        print(out, *it, indent + 2);
        out << (i + 1 < value.size() ? ",\n" : "\n");
    }
    out << std::string(static_cast<std::size_t>(indent), ' ') << (value.is_object() ? "}" : "]");
}

// Writes the text under a temporary name in the same folder and renames it over `path`: a reader
// sees the old document or the new one, never a part, and a symbolic link at `path` is replaced,
// not written through.
void writeAtomically(const std::string& path, const std::string& text) {
    // The error is passed in rather than read from errno here, because close and unlink may change
    // errno before this is called.
    const auto fail = [&](const std::string& what, int error) {
        throw DocumentError(path + ": cannot write the map document (" + what + ": " +
                            std::strerror(error) + ")");
    };
    // For plan.json the name starts as .plan.json.XXXXXX, and mkostemp overwrites the six X's in
    // place, so `temp` then holds the real name. The same folder also means the same file system,
    // which rename needs.
    std::string temp =
        (folderOf(path) / ("." + fs::path(path).filename().string() + ".XXXXXX")).string();
    // Exclusive: a new regular file of ours, never one that was there (nor a link's target).
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd == -1) fail("creating a temporary file beside it", errno);
    struct stat made {};
    const int madeError = ::fstat(fd, &made) != 0 ? errno : S_ISREG(made.st_mode) ? 0 : EEXIST;
    if (madeError) {
        ::close(fd);
        fail("creating a temporary file beside it", madeError);
    }
    // mkstemp makes the file private; a document gets the permissions a new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The first failure is kept: each later step but the close is skipped once `error` is set.
    int error = 0;
    std::string step;
    // The mask can only be read by setting it, hence the two umask calls. A mask of 022 gives
    // 0644.
    if (::fchmod(fd, 0666 & ~mask) != 0) error = errno, step = "setting its permissions";
    // write may take less than it was offered: if 4096 of 10000 bytes go first, the next call
    // starts at 4096 with 5904 left. An interrupted call is tried again from the same place.
    for (std::size_t done = 0; !error && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno, step = "writing";
        else
            done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an empty or partial file.
    if (!error && ::fsync(fd) != 0) error = errno, step = "writing";
    // Runs even after a failure, to give the descriptor back, but its own error counts only when
    // nothing failed earlier.
    if (::close(fd) != 0 && !error) error = errno, step = "closing";
    if (error) {
        ::unlink(temp.c_str());
        fail(step, error);
    }
    // The check throws by itself, so the temporary file is removed here before the exception goes
    // on.
    try {
        checkMapDocumentTarget(path);  // once more: something may have come since the run began
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved first, as unlink may overwrite errno.
        error = errno;
        ::unlink(temp.c_str());
        fail("renaming", error);
    }
}

}  // namespace

// An empty kind lets the path pass. The session also asks this before the run starts, so a target
// that must not be replaced is refused before any work is done.
void checkMapDocumentTarget(const std::string& path) {
    const std::string kind = host::specialFileKind(path);
    if (!kind.empty()) {
        throw DocumentError(path + ": is " + kind +
                            ", which saving a map document would replace; choose another file");
    }
}

void saveMapDocument(const Ref<host::IApplication>& app, const std::string& path,
                     const DocumentOutput& output) {
    Document doc = DocumentCollector(path, folderOf(path)).collect(app);
    // The collector fills only the maps and the focus; these two come from the run's choices, and
    // documentJson omits what is empty in them.
    doc.output = {output.format, output.layer};
    doc.lines = {output.lineType, output.maxSegment, output.targetSrs};
    std::ostringstream text;
    print(text, documentJson(doc), 0);
    text << '\n';
    writeAtomically(path, text.str());
}

}  // namespace app
