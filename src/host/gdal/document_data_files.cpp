// Which files the data of a document lives in, for refusing to delete or overwrite them.
#include <cpl_string.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/fields.h"
#include "host/file_identity.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/map_document.h"
#include "host/gdal/map_layers.h"
#include "host/gdal/source_open.h"
#include "host/shapefile_parts.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

// Files GDAL and other readers take beside a data file "name.ext" as "name" + one of these (any
// case): CSV field types, projections, world files, overviews, masks, metadata.
constexpr std::array<const char*, 14> kSideExtensions = {
    ".csvt", ".prj", ".tfw", ".tifw", ".tfwx", ".wld", ".jgw",
    ".pgw",  ".gfw", ".bpw", ".ovr",  ".msk",  ".xml", ".aux.xml"};

using Identities = std::set<FileIdentity>;

void addFile(Identities& ids, const std::string& path) {
    if (auto id = fileIdentity(path)) ids.insert(*id);
}

bool isSideFile(const std::string& name, const std::string& stem, const std::string& fileName,
                bool isShapefile) {
    // "roads.shp.xml", "dem.tif.aux.xml", "dem.tif.ovr": the whole file name and more.
    if (name.size() > fileName.size() + 1 && name.compare(0, fileName.size(), fileName) == 0 &&
        name[fileName.size()] == '.') {
        return true;
    }
    if (isShapefile && isShapefilePart(name, stem)) return true;
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
    const std::string extension = name.substr(stem.size());
    return std::any_of(kSideExtensions.begin(), kSideExtensions.end(),
                       [&](const char* e) { return equalsIgnoringCase(extension, e); });
}

// What a source names on disk, whether GDAL could open it or not: the file or folder itself, and
// the files beside it that belong to it (a folder source: everything in it).
void addSourceFiles(Identities& ids, const std::string& source) {
    const std::string path = parseSource(source).path;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return;
    addFile(ids, path);
    const bool isFolder = fs::is_directory(path, ec);
    const fs::path file(path);
    const fs::path folder = isFolder ? file : file.has_parent_path() ? file.parent_path() : ".";
    const std::string fileName = file.filename().string();
    const std::string stem = file.stem().string();
    // A shapefile named by any of its parts (roads.shp, roads.dbf) has all of them.
    const bool isShapefile = !isFolder && isShapefilePart(fileName, stem);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isFolder || isSideFile(name, stem, fileName, isShapefile))
            addFile(ids, it->path().string());
    }
}

// The files GDAL itself says an open dataset consists of.
void addDatasetFiles(Identities& ids, const SharedDataset* dataset) {
    if (!dataset) return;
    const GdalMessages messages;
    CPLStringList files(dataset->dataset().GetFileList(), TRUE);
    for (int i = 0; i < files.size(); ++i) addFile(ids, files[i]);
}

void addLayerFiles(Identities& ids, const Ref<ILayer>& layer) {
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
    const auto target = fileIdentity(path);
    const auto entry = entryIdentity(path);
    if (!target && !entry) return false;
    Identities ids;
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
    return (target && ids.count(*target)) || (entry && ids.count(*entry));
}

}  // namespace host::gdal
