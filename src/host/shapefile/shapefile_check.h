#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class OGRGeometry;

namespace host::gdal {

// The most bytes each file of a shapefile may hold: 2 GiB - 1. The format counts offsets in
// signed 32-bit numbers of 16-bit words, but readers commonly compute byte offsets in signed
// 32-bit integers, and the format's own documentation and GDAL's 2GB_LIMIT stop at 2 GB: past it
// a .shp or .dbf opens in some readers and not in others.
inline constexpr std::uint64_t kShapefileFileLimit = 2147483647;

// The limit the insert cursor enforces; tests set a small one so that it is reached without
// writing gigabytes. Zero restores kShapefileFileLimit.
void setShapefileFileLimit(std::uint64_t bytes);
std::uint64_t shapefileFileLimit();

// Checks, from outside GDAL, that the .shp, .shx and .dbf at `writtenBase` (the path without
// extension) agree with each other and hold `records` records: each header's length is its
// file's size, the index has one entry per record and its last one ends the .shp, the .dbf's
// header counts `records` and its size is the header plus that many records. Empty when they
// agree, else the disagreements (the first of the .shp and .shx, and of the .dbf), each naming
// its file as `shownBase` plus the extension.
std::string shapefileDisagreement(const std::string& writtenBase, const std::string& shownBase,
                                  std::int64_t records);

// What a .dbf's header says: the number of records and the field names, in order.
struct DbfHeader {
    std::int64_t records = 0;
    std::vector<std::string> fields;
};
// Reads the header of the .dbf at `path`, from outside GDAL; nothing, with `problem` set to a
// sentence naming the file as `shown`, when it cannot be read or is no dBASE header.
std::optional<DbfHeader> readDbfHeader(const std::string& path, const std::string& shown,
                                       std::string& problem);

// The bytes a record with `geometry` (null for none) takes in a .shp of the layer type `layerType`
// (an OGRwkbGeometryType), its 8-byte record header included. Exact for points and lines; for
// polygons it allows for a closing point per ring.
std::uint64_t shapeRecordBytes(const OGRGeometry* geometry, int layerType);

}  // namespace host::gdal
