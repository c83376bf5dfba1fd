#pragma once
#include <ogr_core.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace test {

// A table of values every output format is held to: a GeoPackage point layer "pts" in
// EPSG:4326 of three records keyed by "k", with TX and TY as the lines' other ends: integers, a
// 64-bit integer beyond a double's integers, reals of 17 digits, 300 bytes of UTF-8 text, dates,
// date-times, booleans and a whole long field name; the second record null in every field.
void points(const TempDir& d);
// The program's choices over it, [Shape] to (TX, TY).
extern const Args kPoints;

// The canonical text of each field by name: numbers as their shortest exact text, dates with
// their time of day, null as "<null>".
using Record = std::map<std::string, std::string>;

struct Layer {
    std::map<std::string, OGRFieldType> types;  // of each field by name
    std::map<std::string, OGRFieldSubType> subtypes;
    std::map<std::string, Record> records;             // by the value of "k"
    std::map<std::string, std::vector<double>> lines;  // the line's x, y, x, y by "k"
};

// A layer (the first when `layerName` is empty) as plain GDAL reads it. A text field of a
// format without types (CSV) is read as the type `as` gives its name (the input's); text that
// does not read wholly as one stays as it is, and differs. Throws when GDAL cannot open it.
Layer readLayer(const std::string& path, const std::string& layerName,
                const std::map<std::string, OGRFieldType>& as);

}  // namespace test
