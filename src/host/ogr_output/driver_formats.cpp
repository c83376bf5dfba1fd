#include "host/ogr_output/driver_formats.h"

#include <gdal_priv.h>

#include "host/gdal/gdal_error.h"
#include "host/host_error.h"
#include "host/shown_text.h"

namespace host::gdal {
namespace {

// A whole name of any length; ogr2ogr's own group of records per transaction, so that an
// interrupted run leaves every 100 000th record and those before it committed.
constexpr std::int64_t kTransactionRecords = 100'000;

const FieldNaming kWholeNames{0, true, "a field name", {}};

const std::vector<DriverFormat>& formats() {
    // Each one keeps its geometry apart from the attributes: a GeoPackage's column is named as
    // the tool's own shape field, which no copied field bears. GeoJSON writes reals with 17
    // significant figures, coordinates too, so that each reads back as written; a GeoJSON
    // sequence and a CSV's WKT write coordinates with decimals, 17 of them here. A GeoPackage
    // gets 32 MiB of SQLite's page cache, ten times its default: a run of a million lines then
    // takes 8.0 s instead of 10.7, and the memory stays bounded by it. Its spatial index is
    // packed at the end (GpkgRtree), not built by GDAL one insert at a time.
    static const std::vector<DriverFormat> table = {
        {.driver = "GPKG",
         .kind = "GeoPackage",
         .extensions = {".gpkg"},
         .layered = true,
         .transactionRecords = kTransactionRecords,
         .layerOptions = {"GEOMETRY_NAME=Shape", "FID=fid", "SPATIAL_INDEX=NO"},
         .naming = kWholeNames,
         .threadOptions = {"OGR_SQLITE_CACHE=32"},
         .nanStoredAsNull = true,
         .packedSpatialIndex = true},
        {.driver = "FlatGeobuf",
         .kind = "FlatGeobuf",
         .extensions = {".fgb"},
         .layerOptions = {"SPATIAL_INDEX=YES"},
         .naming = kWholeNames},
        {.driver = "GeoJSON",
         .kind = "GeoJSON",
         .extensions = {".geojson", ".json"},
         .layerOptions = {"SIGNIFICANT_FIGURES=17", "WRITE_NAME=YES"},
         .naming = kWholeNames},
        {.driver = "GeoJSONSeq",
         .kind = "GeoJSON sequence",
         .extensions = {".geojsonl", ".geojsons"},
         .layerOptions = {"SIGNIFICANT_FIGURES=17", "COORDINATE_PRECISION=17"},
         .naming = kWholeNames,
         .coordinateDecimals = 17,
         .wgs84Only = true,
         .openPrefix = "GeoJSONSeq:"},
        {.driver = "CSV",
         .kind = "CSV",
         .extensions = {".csv"},
         .layerOptions = {"GEOMETRY=AS_WKT", "GEOMETRY_NAME=WKT", "LINEFORMAT=LF",
                          "STRING_QUOTING=IF_NEEDED"},
         .naming = {0, true, "a field name", {"WKT"}},
         .threadOptions = {"OGR_WKT_PRECISION=17"},
         .coordinateDecimals = 17,
         .realsAsText = true},
        {.driver = "PostgreSQL",
         .kind = "PostGIS table",
         .connection = true,
         .layered = true,
         .transactionRecords = kTransactionRecords,
         .layerOptions = {"GEOMETRY_NAME=shape", "FID=fid", "LAUNDER=NO", "SPATIAL_INDEX=GIST"},
         .naming = {63, true, "a PostgreSQL name", {}},
         .realsAsText = true,
         .doubleColumnType = "float8",
         .singleColumnType = "float4"},
    };
    return table;
}

bool has(const std::string& driver) {
    ensureDriversRegistered();
    return GetGDALDriverManager()->GetDriverByName(driver.c_str()) != nullptr;
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

[[noreturn]] void refuse(const std::string& why) {
    raiseHost(err::kHostInvalidArgument,
              why + "; the formats that write a line layer here: " + listed(writableDrivers()) +
                  " (without --format, a shapefile)");
}

}  // namespace

std::vector<std::string> writableDrivers() {
    std::vector<std::string> names;
    for (const DriverFormat& f : formats()) {
        if (has(f.driver)) names.push_back(f.driver);
    }
    return names;
}

const DriverFormat& driverFormat(const std::string& name) {
    for (const DriverFormat& f : formats()) {
        if (equalsIgnoringCase(f.driver, name)) {
            if (!has(f.driver)) refuse("this GDAL has no " + f.driver + " driver");
            return f;
        }
    }
    ensureDriversRegistered();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
    const std::string shown = host::quotedStart(name);
    if (!driver) refuse(shown + " is no GDAL driver's short name");
    if (!driver->GetMetadataItem(GDAL_DCAP_VECTOR)) refuse(shown + " writes no vector data");
    refuse("GDAL's " + std::string(driver->GetDescription()) +
           " driver is none this program writes a line layer through with its values as read");
}

}  // namespace host::gdal
