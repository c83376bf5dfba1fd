// Which files the data of a document lives in, for refusing to delete or overwrite them.
#include <cpl_string.h>

#include "host/data_file_set.h"
#include "host/file_identity.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/map_document.h"
#include "host/gdal/map_layers.h"
#include "host/gdal/source_open.h"

namespace host::gdal {
namespace {

// What a source text names on disk: its path's files.
void addSourceFiles(DataFileSet& ids, const std::string& source) {
    ids.addSource(parseSource(source).path);
}

// The files GDAL itself says an open dataset consists of.
void addDatasetFiles(DataFileSet& ids, const SharedDataset* dataset) {
    if (!dataset) return;
    const GdalMessages messages;
    CPLStringList files(dataset->dataset().GetFileList(), TRUE);
    for (int i = 0; i < files.size(); ++i) ids.addFile(files[i]);
}

void addLayerFiles(DataFileSet& ids, const Ref<ILayer>& layer) {
    if (auto feature = std::dynamic_pointer_cast<FeatureLayer>(layer.shared())) {
        if (feature->source()) addSourceFiles(ids, *feature->source());
        if (feature->core()) {
            addSourceFiles(ids, feature->core()->source());
            addDatasetFiles(ids, &feature->core()->dataset());
        }
    } else if (auto raster = std::dynamic_pointer_cast<RasterLayer>(layer.shared())) {
        addSourceFiles(ids, raster->source());
        addDatasetFiles(ids, raster->dataset().get());
    } else if (auto group = std::dynamic_pointer_cast<ICompositeLayer>(layer.shared())) {
        for (std::int32_t i = 0; i < group->Count(); ++i) addLayerFiles(ids, group->Layer(i));
    }
}

}  // namespace

bool Document::HoldsFile(const std::string& path) const {
    if (!entryIdentity(path)) return false;  // nothing there: no walk over the data
    DataFileSet ids;
    for (const auto& map : maps_) {
        for (std::int32_t i = 0; i < map->LayerCount(); ++i) addLayerFiles(ids, map->Layer(i));
        if (auto tables = std::dynamic_pointer_cast<IStandaloneTableCollection>(map.shared())) {
            for (std::int32_t i = 0; i < tables->StandaloneTableCount(); ++i) {
                auto table =
                    std::dynamic_pointer_cast<StandaloneTable>(tables->StandaloneTable(i).shared());
                if (!table) continue;
                addSourceFiles(ids, table->source());
                if (table->core()) addDatasetFiles(ids, &table->core()->dataset());
            }
        }
    }
    return ids.holds(path);
}

}  // namespace host::gdal
