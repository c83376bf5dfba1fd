#pragma once
#include <ogr_core.h>

#include <optional>
#include <string>
#include <vector>

namespace test {

// A vector layer described in code, written with plain GDAL (never through the host).
struct FixtureField {
    std::string name{};
    OGRFieldType type = OFTString;
    OGRFieldSubType subtype = OFSTNone;
    int width = 0;
    int precision = 0;
};

struct FixtureRow {
    // Values as text in field order (OGR converts them); nullopt is null, missing ones stay unset.
    std::vector<std::optional<std::string>> values{};
    std::string wkt{};  // empty: no geometry
};

struct VectorFixture {
    std::string layer = "data";
    OGRwkbGeometryType geometry = wkbNone;
    int epsg = 0;  // 0: no coordinate system
    std::vector<FixtureField> fields{};
    std::vector<FixtureRow> rows{};
    std::vector<std::string> layerOptions{};  // driver layer creation options, "KEY=VALUE"
};

// Writes the fixture with a GDAL driver and returns the open dataset (a GDALDatasetH), e.g. with
// the "Memory" driver and an empty path, for MapBuilder to take over. Throws on any GDAL failure.
void* createFixture(const std::string& driver, const std::string& path, const VectorFixture& fx);

// The same, closing the dataset so that the files are complete.
void writeFixture(const std::string& driver, const std::string& path, const VectorFixture& fx);

}  // namespace test
