#pragma once
#include <ogr_feature.h>

#include <memory>
#include <string>
#include <vector>

#include "host/fields.h"
#include "host/shapefile/dbf_record.h"

namespace host::gdal {

// The most attribute fields a shapefile's dBASE table gets: dBASE IV and its successors, and the
// desktop GIS that defined the format, read no more (GDAL would write up to 2046).
inline constexpr int kMaxShapefileFields = 255;
// The longest field name a dBASE table holds, in bytes.
inline constexpr int kMaxShapefileFieldName = 10;

// The dBASE field a shapefile gets for a host field definition; nothing for the identifier and
// geometry fields, which the shapefile holds by itself. A double with no decimals and at most 20
// digits is a whole number, written digit by digit. Fails (host invalid argument), naming the
// field, for a type a dBASE table cannot hold (binary data), a number wider than dBASE holds, and
// an unknown type code.
std::unique_ptr<OGRFieldDefn> shapefileField(const IField& field);

// Every dBASE field a shapefile gets for a field list, checked as a whole before any file is
// made: each as shapefileField makes it, at most kMaxShapefileFields of them, names of 1 to 10
// bytes, no two the same ignoring case (the driver would rename one). Fails as shapefileField,
// naming what is wrong and `where` (the shapefile to be).
std::vector<std::unique_ptr<OGRFieldDefn>> shapefileFields(const IFields& fields,
                                                           const std::string& where);

// The .dbf fields GDAL's shapefile driver makes of `defns` (as shapefileFields gives them), field
// for field as its CreateField does with approximation allowed: a name cut to 10 bytes, its
// trailing blanks dropped, ':' made '_', and one that another already bears (ignoring case)
// numbered; the default width of a field of none (integers 9, 64-bit ones 18, reals 24 with 15
// decimals, text 80), a date 8 wide. `said` gets what the driver says of each name it changes.
// Fails (host error), naming `where` and `layer`, where no number makes a name of its own.
std::vector<ShapefileField> driverFields(const std::vector<std::unique_ptr<OGRFieldDefn>>& defns,
                                         const std::string& where, const std::string& layer,
                                         std::vector<std::string>& said);

}  // namespace host::gdal
