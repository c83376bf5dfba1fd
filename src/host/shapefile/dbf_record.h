#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/geometry.h"

namespace host::gdal {

// A field of a shapefile's dBASE table, as the .dbf header describes it.
struct DbfField {
    enum class Kind : std::uint8_t { Integer, Real, Text, Date };
    std::string name;  // at most 10 bytes
    Kind kind = Kind::Text;
    int width = 0;
    int decimals = 0;      // reals only
    bool float32 = false;  // a real whose values are floats, exact as floats
};

// A field as the store makes it: its .dbf definition, and whether its whole numbers are 64-bit
// (the tool's values are converted to 32-bit ones otherwise).
struct ShapefileField {
    DbfField dbf;
    bool int64 = false;
};

// One value of a record as its field's kind holds it: the member of that kind, or null.
struct DbfValue {
    bool null = true;
    std::int64_t integer = 0;
    double real = 0;
    // The rules found that a text of the field's width holds the real, judging it as the field
    // holds its values (as floats or doubles): the writer need not tell it again.
    bool realFits = false;
    std::string text;                  // UTF-8, without NUL
    int year = 0, month = 0, day = 0;  // a date
};

using Vertex = LineVertex;

// A polyline of parts: its vertices in order, and the index of each part's first vertex. No
// vertices is the null shape; a part of no vertices is left out, as the driver leaves out empty
// lines. No part starts with vertices means one part of them all.
struct LineShape {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> parts;

    void clear() {
        vertices.clear();
        parts.clear();
    }
};

// What the writer writes of one record: a value for each field, in the fields' order, and its
// shape.
struct LineRecord {
    std::span<const DbfValue> values;
    const LineShape& shape;
};

}  // namespace host::gdal
