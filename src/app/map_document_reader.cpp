#include <string>

#include "app/map_document.h"
#include "app/map_document_model.h"
#include "app/map_document_parse.h"
#include "host/gdal/map_builder.h"
#include "host/host_error.h"
#include "host/layers.h"

namespace app {
namespace {

using namespace document;
using host::Ref;

std::string member(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
}

// Opens the sources of a checked document and puts them into the application's maps.
class DocumentBuilder {
public:
    explicit DocumentBuilder(std::string file) : file_(std::move(file)) {}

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
    [[noreturn]] void fail(const std::string& place, const std::string& what) const {
        throw DocumentError(file_ + ": " + place + ": " + what);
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
        if (entry.selection) select(builder, layer, *entry.selection, entry.place);
    }

    // The host's failures (a filter the driver does not understand) told at their place.
    template <class F>
    void guarded(const std::string& place, F&& step) const {
        try {
            step();
        } catch (const host::HostError& e) {
            fail(place, e.description());
        }
    }

    std::string file_;
};

}  // namespace

Ref<host::IApplication> loadMapDocument(const std::string& path) {
    return DocumentBuilder(path).build(parseMapDocument(readMapDocumentFile(path), path));
}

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
