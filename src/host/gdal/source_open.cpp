#include "host/gdal/source_open.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <filesystem>

#include "host/connection_text.h"
#include "host/fields.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/text_recoding.h"
#include "host/host_error.h"
#include "host/notices.h"

namespace host::gdal {
namespace {

constexpr const char* kLayerNameKey = "|layername=";

// GDAL's CSV reader keeps the first 2000 columns by default and drops the rest with a warning; we
// read far more, and a file wider than even that is refused rather than read in part.
constexpr const char* kCsvFieldCountOption = "OGR_CSV_MAX_FIELD_COUNT";
constexpr const char* kCsvMaxFields = "100000";

std::string vectorDriver(const std::string& path) {
    GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
    return driver ? GDALGetDriverShortName(driver) : "";
}

// Whether the driver takes an ENCODING open option, as the shapefile driver does.
bool takesEncoding(const std::string& driver) {
    GDALDriverH handle = GDALGetDriverByName(driver.c_str());
    const char* list =
        handle ? GDALGetMetadataItem(handle, GDAL_DMD_OPENOPTIONLIST, nullptr) : nullptr;
    if (!list) return false;
    const std::string options(list);
    return options.find("name='ENCODING'") != std::string::npos ||
           options.find("name=\"ENCODING\"") != std::string::npos;
}

// Prepares a source of the driver for the host to read its text from `encoding`: the CSV driver
// gives its bytes as they are; a driver that recodes by itself (the shapefile's, by its ENCODING
// option) is told not to, since GDAL warns of a byte it cannot convert once per process and
// drops it unseen ever after. Fails where the driver's format fixes its encoding.
void readAsStored(const std::string& driver, const std::string& encoding, CPLStringList& options) {
    requireKnownEncoding(encoding);
    if (EQUAL(driver.c_str(), "CSV")) return;
    if (takesEncoding(driver)) {
        options.SetNameValue("ENCODING", "");
        return;
    }
    throw HostError(err::kInvalidArgument, "Quorvane.Host",
                    "Invalid procedure call or argument: the encoding " + encoding +
                        " cannot apply: GDAL's " + driver +
                        " driver reads the source's text in the encoding its format fixes "
                        "(a CSV file or a shapefile takes one)");
}

OpenedDataset open(const std::string& path, unsigned kind, const std::string& encoding) {
    requireNoNul(path, "source");
    ensureDriversRegistered();
    GdalMessages messages;
    CPLErrorReset();
    const unsigned flags = kind | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR;
    // Each option goes to its driver only; other drivers would warn about it.
    CPLStringList options;
    const std::string driver = kind == GDAL_OF_VECTOR ? vectorDriver(path) : "";
    const bool csv = EQUAL(driver.c_str(), "CSV");
    if (csv) {
        options.SetNameValue("AUTODETECT_TYPE", "YES");
        // Types from the whole file, not its first megabyte: a column typed Integer from its
        // first rows would cut the decimals of a later one.
        options.SetNameValue("AUTODETECT_SIZE_LIMIT", "0");
    } else if (EQUAL(driver.c_str(), "ESRI Shapefile")) {
        // A whole-number column 19 or 20 digits wide is read as Real by default, which loses the
        // low digits of a 64-bit integer; the driver reads such columns through to type them.
        options.SetNameValue("ADJUST_TYPE", "YES");
    }
    // A source GDAL cannot identify opens as no dataset, whatever its text.
    const bool recode = !encoding.empty() && !driver.empty();
    if (recode) readAsStored(driver, encoding, options);
    GDALDatasetUniquePtr ds;
    {
        CPLConfigOptionSetter wide(kCsvFieldCountOption, kCsvMaxFields, false);
        ds.reset(GDALDataset::Open(path.c_str(), flags, nullptr, options.List(), nullptr));
    }
    OpenedDataset opened;
    if (!ds) {
        opened.failure = withoutPassword(messages.lastFailure());
        if (opened.failure.empty()) opened.failure = "GDAL gave no reason";
        return opened;
    }
    for (const GdalMessage& m : messages.messages()) {
        if (m.kind != CE_Warning) continue;
        if (csv && m.text.find(kCsvFieldCountOption) != std::string::npos) {
            opened.failure = "the file has more columns than are read (" + m.text + ")";
            return opened;
        }
        // What GDAL says of a source it opens is told, not dropped.
        notice(withoutPassword("opening " + path + ": " + m.text));
    }
    opened.dataset = std::make_shared<SharedDataset>(std::move(ds));
    if (recode) opened.dataset->setTextEncoding(encoding);
    for (const std::string& text : messages.failures())
        opened.errors.push_back(withoutPassword(text));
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

OpenedDataset openVector(const std::string& path, const std::string& encoding) {
    return open(path, GDAL_OF_VECTOR, encoding);
}

OpenedDataset openRaster(const std::string& path) { return open(path, GDAL_OF_RASTER, ""); }

OGRLayer* pickLayer(const SharedDataset& dataset, const std::string& layerName) {
    GdalMessages quiet;
    GDALDataset& ds = dataset.dataset();
    if (layerName.empty()) return ds.GetLayerCount() > 0 ? ds.GetLayer(0) : nullptr;
    return ds.GetLayerByName(layerName.c_str());
}

std::string fallbackName(const SourceParts& parts) {
    if (!parts.layerName.empty()) return parts.layerName;
    return withoutPassword(std::filesystem::path(parts.path).stem().string());
}

}  // namespace host::gdal
