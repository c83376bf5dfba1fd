/*
 * Builds the application's maps from a map document or from sources named on the command line,
 * both by way of a host::gdal::MapBuilder. A document is read and checked in full first; then its
 * model is walked map by map, each source is opened, and references, queries and selections are
 * applied. Host errors come out as errors that name the place in the document or the option. The
 * two ways differ on a source that does not open: a document keeps the entry and writes a notice,
 * the command line fails.
 */
#include <cstddef>
#include <ostream>
#include <string>

#include "app/command_line.h"
#include "app/map_document.h"
#include "app/map_document_model.h"
#include "app/map_document_parse.h"
#include "host/gdal/map_builder.h"
#include "host/host_error.h"
#include "host/layers.h"
#include "host/shown_text.h"

namespace app {
namespace {

using namespace document;
using host::Ref;
using Trim = host::gdal::MapBuilder::SelectionTrim;

// A notice lists this many dropped ids at most, then how many more there are.
constexpr std::size_t kMaxIdsShown = 10;

// Extends the path kept in an entry: "maps[0].tables[2]" and "source" give
// "maps[0].tables[2].source".
std::string member(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
}

// Twelve ids come out as the first ten, separated by commas, and " and 2 more"; exactly ten have
// no such tail.
std::string idList(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size() && i < kMaxIdsShown; ++i) {
        text += (i ? ", " : "") + std::to_string(ids[i]);
    }
    if (ids.size() > kMaxIdsShown)
        text += " and " + std::to_string(ids.size() - kMaxIdsShown) + " more";
    return text;
}

// Opens the sources of a checked document and puts them into the application's maps, telling
// `notices` what the data did to them.
class DocumentBuilder {
public:
    DocumentBuilder(std::string file, std::ostream* notices)
        : file_(std::move(file)), folder_(folderOf(file_)), notices_(notices) {}

    Ref<host::IApplication> build(const Document& doc) const {
        host::gdal::MapBuilder builder;
        for (std::size_t i = 0; i < doc.maps.size(); ++i) {
            const MapEntry& map = doc.maps[i];
            // addTable and addLayer are given no map, so a map's entries have to follow its own
            // addMap and come before the next one.
            builder.addMap(map.name, i == doc.focus);
            for (const TableEntry& t : map.tables) addTable(builder, t);
            for (const LayerEntry& l : map.layers) addLayer(builder, l, nullptr);
        }
        return builder.application();
    }

private:
    [[noreturn]] void fail(const std::string& place, const std::string& what) const {
        throw DocumentError(file_ + ": " + place + ": " + what);
    }

    void notice(const std::string& place, const std::string& name, const std::string& what) const {
        // Without a stream the notices are dropped and the build goes on as usual.
        if (!notices_) return;
        *notices_ << "quorvane: "
                  << host::shownLine(file_ + ": " + place + " \"" + name + "\": " + what) << "\n";
        // Tested after each notice, so that a stream that has failed ends the load instead of
        // losing what the user should be told.
        if (!*notices_) throw DocumentError(file_ + ": cannot write the notices about its data");
    }

    // What GDAL said when it opened (or could not open) the source of a table or layer.
    template <class T>
    void tellOpening(const Ref<T>& target, const std::string& source, const std::string& place,
                     const std::string& name) const {
        // A source that did not open is told but not thrown: the table or layer stays in the map.
        host::gdal::SourceInfo info;
        if (!host::gdal::describeSource(target, info)) return;
        const std::string shown = relativeSource(source, folder_);
        if (!target->Valid()) notice(place, name, "cannot open " + shown + ": " + info.openFailure);
        // GDAL can report errors for a source that did open, so this loop does not depend on
        // Valid().
        for (const std::string& error : info.openErrors) {
            notice(place, name, "GDAL failed while opening " + shown + ": " + error);
        }
    }

    void tellTrim(const Trim& trim, const std::string& place, const std::string& name) const {
        // The two findings are independent, and one selection can give both notices.
        if (!trim.missing.empty()) {
            notice(place, name,
                   "the selection drops ids the source does not hold: " + idList(trim.missing));
        }
        if (trim.hidden > 0) {
            notice(place, name,
                   "the definition query hides " + std::to_string(trim.hidden) + " selected " +
                       (trim.hidden == 1 ? "record" : "records") + ", left out of the selection");
        }
    }

    void addTable(host::gdal::MapBuilder& builder, const TableEntry& entry) const {
        // Declared outside the lambda that assigns it. If opening fails in the host, guarded()
        // throws, and the lines below are not reached.
        Ref<host::IStandaloneTable> table;
        guarded(member(entry.place, "source"),
                [&] { table = builder.addTable(entry.source, entry.name, entry.encoding); });
        // Notices take the name from the table itself, as the document may give none.
        tellOpening(table, entry.source, entry.place, table->Name());
        if (!entry.spatialReference.empty()) {
            guarded(member(entry.place, "spatial_reference"),
                    [&] { builder.setSpatialReference(table, entry.spatialReference); });
        }
        if (entry.selection) select(builder, table, *entry.selection, entry.place, table->Name());
    }

    // A filter needs the data; on a table or layer that is not valid it selects nothing.
    template <class T>
    void select(host::gdal::MapBuilder& builder, const Ref<T>& target, const Selection& sel,
                const std::string& place, const std::string& name) const {
        // Stays as constructed when a filter is skipped on an invalid target, so tellTrim then has
        // nothing to say. Ids are handed to the builder whether the target is valid or not.
        Trim trim;
        guarded(member(place, "selection"), [&] {
            if (!sel.where)
                trim = builder.select(target, sel.ids);
            else if (target->Valid())
                trim = builder.selectWhere(target, *sel.where);
        });
        tellTrim(trim, place, name);
    }

    void addLayer(host::gdal::MapBuilder& builder, const LayerEntry& entry,
                  const Ref<host::IGroupLayer>& group) const {
        switch (entry.kind) {
            case LayerEntry::Kind::Group: {
                auto added = builder.addGroup(entry.name, group);
                // The children go in document order under the group just added. The parser has
                // bounded the group depth, and with it this recursion.
                for (const LayerEntry& child : entry.group) addLayer(builder, child, added);
                return;
            }
            case LayerEntry::Kind::Raster: {
                Ref<host::ILayer> raster;
                guarded(member(entry.place, "raster"),
                        [&] { raster = builder.addRaster(entry.source, entry.name, group); });
                tellOpening(raster, entry.source, entry.place, raster->Name());
                return;
            }
            // Feature layers go on after the switch; the parser admits an encoding, a definition
            // query and a selection for them alone.
            case LayerEntry::Kind::Feature:
                break;
        }
        Ref<host::IFeatureLayer> layer;
        guarded(member(entry.place, "source"),
                [&] { layer = builder.addLayer(entry.source, entry.name, group, entry.encoding); });
        tellOpening(layer, entry.source, entry.place, layer->Name());
        if (!entry.definitionQuery.empty()) {
            // The query is set before the selection, so that select() finds it in place and can
            // tell how many selected records it hides.
            Trim trim;
            guarded(member(entry.place, "definition_query"),
                    [&] { trim = builder.setDefinitionQuery(layer, entry.definitionQuery); });
            tellTrim(trim, entry.place, layer->Name());
        }
        if (entry.selection) select(builder, layer, *entry.selection, entry.place, layer->Name());
    }

    // The host's failures (a filter the driver does not understand, a source or filter it
    // refuses) told at their place.
    template <class F>
    void guarded(const std::string& place, F&& step) const {
        // Runs the step at once. A HostError is told again as a DocumentError with the place in
        // front; other exceptions pass through unchanged.
        try {
            step();
        } catch (const host::HostError& e) {
            fail(place, e.description());
        }
    }

    // Has to stay declared before folder_, which the constructor computes from it.
    std::string file_;
    fs::path folder_;
    // Not owned and may be null; the stream must outlive the builder.
    std::ostream* notices_;
};

// Why a source named on the command line cannot be used: nothing when it can.
template <class T>
std::string trouble(const Ref<T>& target) {
    host::gdal::SourceInfo info;
    host::gdal::describeSource(target, info);
    if (!target->Valid()) return "the source cannot be opened: " + info.openFailure;
    // A source that opened while GDAL reported errors counts as trouble too. Several errors are
    // joined with "; ".
    std::string errors;
    for (const std::string& error : info.openErrors) errors += (errors.empty() ? "" : "; ") + error;
    if (!errors.empty()) return "GDAL failed while opening the source: " + errors;
    return "";
}

}  // namespace

Ref<host::IApplication> loadMapDocument(const std::string& path, std::ostream* notices) {
    // Parsing is finished before build() starts, so a faulty document fails before any of its
    // sources is opened.
    return DocumentBuilder(path, notices).build(parseMapDocument(readMapDocumentFile(path), path));
}

DocumentOutput mapDocumentOutput(const std::string& path) {
    // Goes through the full parse, so a fault anywhere in the document is thrown here as well,
    // although no source is opened.
    const document::Document doc = parseMapDocument(readMapDocumentFile(path), path);
    // The values are matched by position, so their order must follow the fields of DocumentOutput.
    return {doc.output.format, doc.output.layer, doc.lines.type, doc.lines.maxSegment,
            doc.lines.targetSrs};
}

Ref<host::IApplication> buildFromSources(const std::vector<std::string>& tables,
                                         const std::vector<std::string>& layers,
                                         const std::string& srs,
                                         const std::vector<std::string>& tableEncodings,
                                         const std::vector<std::string>& layerEncodings) {
    host::gdal::MapBuilder builder;
    // All sources from the command line go into this one map, which also gets the focus.
    builder.addMap("Layers", true);
    // Encodings belong to sources by position; where the list is shorter, the remaining sources
    // get an empty encoding.
    const auto encodingAt = [](const std::vector<std::string>& encodings, std::size_t i) {
        return i < encodings.size() ? encodings[i] : std::string();
    };
    // What the host refuses of a source and its encoding, told with both.
    const auto opening = [](const char* option, const std::string& source,
                            const std::string& encoding, const auto& add) {
        try {
            return add();
        } catch (const host::HostError& e) {
            // The inner parentheses make a std::string first, since option is a plain char
            // pointer. The result reads like "--table roads.csv (--encoding CP1252): ..." with the
            // host's reason at the end.
            throw DocumentError(option + (" " + source) +
                                (encoding.empty() ? "" : " (--encoding " + encoding + ")") + ": " +
                                e.description());
        }
    };
    // Stricter than for a document: an error GDAL reported is thrown even when the source is
    // valid.
    const auto check = [](const auto& added, const char* option, const std::string& source) {
        const std::string why = trouble(added);
        if (!why.empty()) throw DocumentError(option + (" " + source) + ": " + why);
    };
    const auto give = [&](const Ref<host::IStandaloneTable>& table) {
        if (srs.empty()) return;
        try {
            builder.setSpatialReference(table, srs);
        } catch (const host::HostError& e) {
            // The reference system is at fault here and not the source, hence a UsageError that
            // names --srs.
            throw UsageError("--srs: " + e.description());
        }
    };
    // A source of several layers gives each of them, by its geometry, as ogr2ogr takes them all.
    const auto addEach = [&](const std::string& source, const char* option,
                             const std::string& encoding) {
        host::gdal::MapBuilder::EachLayer each;
        // A false from addEachLayer means the source was not taken this way; the caller then adds
        // it as a single table or layer.
        if (!opening(option, source, encoding,
                     [&] { return builder.addEachLayer(source, each, encoding); }))
            return false;
        for (const auto& table : each.tables) {
            check(table, option, source);
            // Compared as text, not as pointers. A --layer source may bring tables too, and those
            // do not get the --srs.
            if (std::string(option) == "--table") give(table);
        }
        for (const auto& layer : each.layers) check(layer, option, source);
        return true;
    };
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::string& source = tables[i];
        const std::string encoding = encodingAt(tableEncodings, i);
        // On true, addEach has already checked the parts and applied --srs, so nothing is left to
        // do for this source.
        if (addEach(source, "--table", encoding)) continue;
        const auto table = opening("--table", source, encoding,
                                   [&] { return builder.addTable(source, "", encoding); });
        check(table, "--table", source);
        give(table);
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::string& source = layers[i];
        const std::string encoding = encodingAt(layerEncodings, i);
        // The same steps as for tables, but without give(), as --srs goes to --table sources
        // alone.
        if (addEach(source, "--layer", encoding)) continue;
        check(opening("--layer", source, encoding,
                      [&] { return builder.addLayer(source, "", nullptr, encoding); }),
              "--layer", source);
    }
    return builder.application();
}

Ref<host::IApplication> buildFromSources(const MapOptions& sources) {
    return buildFromSources(sources.tables, sources.layers, sources.srs, sources.tableEncodings,
                            sources.layerEncodings);
}

}  // namespace app
