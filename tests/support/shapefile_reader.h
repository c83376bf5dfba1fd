#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A vector dataset as plain GDAL reads it, independent of the host layer under test.
struct FieldInfo {
    std::string name;
    std::string type;  // OGR's type name: "Integer", "Integer64", "Real", "String", "Date"
    int width = 0;
    int precision = 0;
};

struct FeatureInfo {
    long long fid = -1;
    std::string wkt;  // the geometry as ISO WKT, empty when it has none
    std::map<std::string, std::optional<std::string>> values;  // null/unset as nullopt

    bool isSet(const std::string& field) const;
    double number(const std::string& field) const;  // throws when unset or not a field
    bool isSetNumber(const std::string& field) const { return isSet(field); }
    std::string text(const std::string& field) const;
};

struct LayerInfo {
    std::string geometryType;  // OGR's name: "Line String", "Point"
    std::vector<FieldInfo> fields;
    std::vector<FeatureInfo> features;
    std::string srsWkt;  // empty when the layer has no spatial reference
    bool hasPrj = false;

    bool hasField(const std::string& name) const;
    const FieldInfo& field(const std::string& name) const;  // throws when missing
};

// Reads the first layer of a dataset (a .shp path) with plain GDAL; throws with GDAL's message
// when it cannot be opened.
LayerInfo readShapefile(const std::string& path);

// A coordinate as OGR's WKT writer prints it (15 significant digits, no trailing zeros).
std::string fmt(double v);

}  // namespace test
