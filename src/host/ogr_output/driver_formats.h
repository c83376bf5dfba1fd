#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/output_store.h"

namespace host::gdal {

// A GDAL vector driver the driver store writes line layers through, and how it is used.
struct DriverFormat {
    std::string driver{};                   // GDAL's short name ("GPKG")
    std::string kind{};                     // what users call one output of it ("GeoPackage")
    std::vector<std::string> extensions{};  // ".gpkg"; the first is given to a name without one
    // Whether the output is a table of a database that a connection string reaches ("PG:…"):
    // a run chooses it as "CONNECTION/LAYER", and no file is made.
    bool connection = false;
    // Whether one file holds many layers: an existing file takes the new layer beside the
    // others, and only the layer of that name is ever replaced.
    bool layered = false;
    // Records a transaction holds before it is committed; 0 for a driver written without.
    std::int64_t transactionRecords = 0;
    std::vector<std::string> layerOptions{};  // "NAME=VALUE", for CreateLayer
    FieldNaming naming{};
    // GDAL's configuration options of the thread that creates and writes the layer
    // ("NAME=VALUE"): the CSV's WKT with 17 decimals, where GDAL's default 15 significant
    // digits would round coordinates; the GeoPackage's SQLite page cache.
    std::vector<std::string> threadOptions{};
    // The decimals it writes a coordinate with as text (0: whole): a line whose ends do not
    // read back from them fails.
    int coordinateDecimals = 0;
    // Whether it stores a real that is no number as null (a record holding one fails).
    bool nanStoredAsNull = false;
    // Whether the layer's spatial index is packed once its records are in (a GeoPackage's),
    // where the driver would build it one insert at a time.
    bool packedSpatialIndex = false;
    // Whether it holds WGS 84 longitudes and latitudes only (RFC 7946), transforming others.
    bool wgs84Only = false;
    // What GDAL's open needs before the path to take the file as this format ("GeoJSONSeq:").
    std::string openPrefix{};
    // Reals go as their shortest exact text, where the driver would round them (CSV keeps 15
    // significant digits).
    bool realsAsText = false;
    // With them, the column types a database declares for reals of double and of single
    // precision (its COLUMN_TYPES layer option), so that the text reads back as the value
    // (GDAL's PostgreSQL driver writes 15 significant digits of a real).
    std::string doubleColumnType{}, singleColumnType{};
};

// The format of a driver's short name, letter case ignored. Fails (host invalid argument) for a
// name that is no GDAL driver, one that writes no vector data, or one that cannot create a line
// layer here, naming those that can.
const DriverFormat& driverFormat(const std::string& name);

// The short names of the drivers the store writes, in the order of its table, that this GDAL
// has.
std::vector<std::string> writableDrivers();

}  // namespace host::gdal
