#pragma once
#include <string>
#include <vector>

namespace test {

// A shapefile as pyshp (Debian's python3-pyshp) reads it: a reader that shares no code with GDAL.
struct PyshpShapefile {
    struct Field {
        std::string name;
        std::string type;  // dBASE's letter: "N", "F", "C", "D", "L"
        int width = 0;
        int decimals = 0;
    };
    struct Record {
        std::vector<std::vector<double>> points;  // x, y (and m where pyshp gives it)
        std::vector<double> z;
        std::vector<std::string> values;  // pyshp's value, as text ("None" for a null)
    };
    int shapeType = 0;
    int count = 0;
    std::vector<Field> fields;
    std::vector<Record> records;
};

// Reads `path` (a .shp) with pyshp; throws with pyshp's message when it cannot.
PyshpShapefile readWithPyshp(const std::string& path);

}  // namespace test
