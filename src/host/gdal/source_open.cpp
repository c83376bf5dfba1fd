#include "host/gdal/source_open.h"

#include <cpl_string.h>

#include <filesystem>

#include "host/fields.h"
#include "host/gdal/gdal_error.h"

namespace host::gdal {
namespace {

constexpr const char* kLayerNameKey = "|layername=";

OpenedDataset open(const std::string& path, unsigned kind) {
    requireNoNul(path, "source");
    ensureDriversRegistered();
    GdalMessages messages;
    CPLErrorReset();
    const unsigned flags = kind | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR;
    // The option goes to the CSV driver only; other drivers would warn about it.
    CPLStringList options;
    if (kind == GDAL_OF_VECTOR) {
        GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
        if (driver && EQUAL(GDALGetDriverShortName(driver), "CSV")) {
            options.SetNameValue("AUTODETECT_TYPE", "YES");
        }
    }
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(path.c_str(), flags, nullptr, options.List(), nullptr));
    OpenedDataset opened;
    if (!ds) {
        opened.failure = messages.lastFailure();
        if (opened.failure.empty()) opened.failure = "GDAL gave no reason";
        return opened;
    }
    opened.dataset = std::make_shared<SharedDataset>(std::move(ds));
    opened.errors = messages.failures();
    return opened;
}

}  // namespace

SourceParts parseSource(const std::string& source) {
    const std::string upper = upperCase(source);
    const std::size_t at = upper.rfind(upperCase(kLayerNameKey));
    if (at == std::string::npos) return {source, ""};
    return {source.substr(0, at),
            source.substr(at + std::char_traits<char>::length(kLayerNameKey))};
}

OpenedDataset openVector(const std::string& path) { return open(path, GDAL_OF_VECTOR); }

OpenedDataset openRaster(const std::string& path) { return open(path, GDAL_OF_RASTER); }

OGRLayer* pickLayer(const SharedDataset& dataset, const std::string& layerName) {
    GdalMessages quiet;
    GDALDataset& ds = dataset.dataset();
    if (layerName.empty()) return ds.GetLayerCount() > 0 ? ds.GetLayer(0) : nullptr;
    return ds.GetLayerByName(layerName.c_str());
}

std::string fallbackName(const SourceParts& parts) {
    if (!parts.layerName.empty()) return parts.layerName;
    return std::filesystem::path(parts.path).stem().string();
}

}  // namespace host::gdal
