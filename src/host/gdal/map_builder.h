#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/layers.h"
#include "host/map.h"
#include "host/ref.h"

namespace host::gdal {

// Puts tables and layers into a document's maps: used by tests to build fixtures and by the
// program to turn a map document into the running application's document. The first map added
// is the focus map.
//
// A source is a path or a GDAL connection string, optionally followed by "|layername=NAME" to
// pick one layer of a multi-layer source. Sources are opened read-only; CSV with type detection.
// A source that cannot be opened gives a layer or table that is not valid, never a failure;
// describeSource tells GDAL's reason. A source or filter text holding a NUL fails with 5.
//
// A source may come with the encoding of its text (an iconv name, as openVector takes it): its
// values and field names are then read into UTF-8. Fails with 5 for a name iconv does not know,
// a source whose driver takes no encoding, and a field name that is no text of the encoding.
//
// A selection holds only records the source holds and, in a feature layer, its definition query
// shows, whichever of the two the builder is told first; what falls out is returned.
class MapBuilder {
public:
    MapBuilder();
    ~MapBuilder();
    MapBuilder(const MapBuilder&) = delete;
    MapBuilder& operator=(const MapBuilder&) = delete;

    // Adds a map and makes later additions go into it. `focus` makes it the focus map.
    Ref<IMap> addMap(const std::string& name, bool focus = false);

    // A standalone table over any vector source; `name` defaults to the source layer's name.
    Ref<IStandaloneTable> addTable(const std::string& source, const std::string& name = "",
                                   const std::string& encoding = "");
    // The same over a dataset already open (a GDALDatasetH; the builder takes ownership), for
    // fixtures built with GDAL's in-memory driver. `layer` picks the dataset's layer by index.
    Ref<IStandaloneTable> addTable(void* gdalDataset, int layer, const std::string& name = "");

    // A feature layer, at the end of the map or of the given group layer.
    Ref<IFeatureLayer> addLayer(const std::string& source, const std::string& name = "",
                                const Ref<IGroupLayer>& group = nullptr,
                                const std::string& encoding = "");
    Ref<IFeatureLayer> addLayer(void* gdalDataset, int layer, const std::string& name = "",
                                const Ref<IGroupLayer>& group = nullptr);
    // Adds each layer of a source that holds several and names none ("|layername="), as the
    // source's "SOURCE|layername=NAME": one without geometry as a standalone table, any other as
    // a feature layer, in the source's order. False, adding nothing, when the source names a
    // layer, holds at most one or cannot be opened.
    struct EachLayer {
        std::vector<Ref<IStandaloneTable>> tables;
        std::vector<Ref<IFeatureLayer>> layers;
    };
    bool addEachLayer(const std::string& source, EachLayer& added,
                      const std::string& encoding = "");

    Ref<IGroupLayer> addGroup(const std::string& name, const Ref<IGroupLayer>& group = nullptr);
    // A raster layer: a layer that is not a feature layer; not valid when it cannot be opened.
    Ref<ILayer> addRaster(const std::string& source, const std::string& name = "",
                          const Ref<IGroupLayer>& group = nullptr);

    // What a selection or a definition query left out of a table's or layer's selection.
    struct SelectionTrim {
        std::vector<std::int64_t> missing;  // ids the source holds no record for, ascending
        std::int64_t hidden = 0;            // selected records the definition query hides
    };

    // Gives a table a coordinate system from any text OGR takes for one (an authority code such
    // as "EPSG:4326", WKT, a PROJ string), read without network or file access. Fails (host
    // error with OGR's message) when OGR cannot read the text, and 5 for a text holding a NUL.
    void setSpatialReference(const Ref<IStandaloneTable>& table, const std::string& text);

    // Selections by object id or by an attribute filter; they replace any earlier selection.
    // Fail with GDAL's message when the filter is not understood or the source cannot be read,
    // and 91 for a filter on a table or layer that is not valid (ids are kept as given there).
    SelectionTrim select(const Ref<IStandaloneTable>& table, const std::vector<std::int64_t>& oids);
    SelectionTrim select(const Ref<IFeatureLayer>& layer, const std::vector<std::int64_t>& oids);
    SelectionTrim selectWhere(const Ref<IStandaloneTable>& table, const std::string& where);
    SelectionTrim selectWhere(const Ref<IFeatureLayer>& layer, const std::string& where);
    // The layer's definition query, applied by IFeatureLayer.Search; the selection keeps only
    // what it shows. Fails with GDAL's message when the filter is not understood.
    SelectionTrim setDefinitionQuery(const Ref<IFeatureLayer>& layer, const std::string& where);

    // The application whose document holds the maps; a map document without maps has no focus
    // map.
    Ref<IApplication> application() const;

private:
    struct Impl;
    Impl* impl_;
};

// What the host knows of a layer or table built from a source, for writing a map document back.
struct SourceInfo {
    std::string source;           // as given to the builder; empty for an in-memory dataset
    std::string definitionQuery;  // feature layers only
    std::vector<std::int64_t> selection;
    std::string spatialReference;  // tables only: the text the builder was given, or empty
    std::string encoding;          // the encoding the source was added with, or empty
    bool isRaster = false;
    std::string openFailure;              // why the source could not be opened, in GDAL's words
    std::vector<std::string> openErrors;  // failures GDAL reported while opening it all the same
};
// Nothing when the object was not built from a source (a group layer, a layer made by the tool
// whose source is the feature class it was given: then `source` is that class's file path).
bool describeSource(const Ref<ILayer>& layer, SourceInfo& info);
bool describeSource(const Ref<IStandaloneTable>& table, SourceInfo& info);

// What plain GDAL reads in the source of a table or feature layer the builder made, to tell
// why the tool does not offer it or one of its columns.
struct SourceColumns {
    std::string geometryName;  // OGR's name of the layer's geometry type ("Line String")
    // A text column that looks numeric: it holds numbers, and `value` of the record with object
    // id `objectId` (the first such in reading order) made it text; no object id when every value
    // is a number and the source declares the column text (a .csvt).
    struct TextColumn {
        std::string field;
        std::optional<std::int64_t> objectId;
        std::string value;
    };
    std::vector<TextColumn> numericLookingText;
    std::vector<std::string> warnings;  // what GDAL said while reading
};
// Opens the source again, read-only and as the builder opens it, and reads every record. False
// when the object has no source the builder opened (not valid, in memory, a raster); fails with
// GDAL's message when reading fails.
bool readSourceColumns(const Ref<ILayer>& layer, SourceColumns& columns);
bool readSourceColumns(const Ref<IStandaloneTable>& table, SourceColumns& columns);

// All maps of a document, in order, with the index of the focus map.
std::vector<Ref<IMap>> documentMaps(const Ref<IApplication>& app, int* focusIndex = nullptr);

}  // namespace host::gdal
