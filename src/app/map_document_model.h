#pragma once
// The map document as plain values, shared by its reader and its writer; not part of the
// program's interface.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app::document {

namespace fs = std::filesystem;
// Ordered, so that a document is written in the order people read it and the first unknown key
// reported is the first in the file.
using Json = nlohmann::ordered_json;

// The document as plain values: reading checks the JSON into this and then builds from it;
// writing collects it from the application and then prints it (selections as ids only). Places
// are JSON paths for messages ("maps[0].layers[1]").
struct Selection {
    std::vector<std::int64_t> ids;
    std::optional<std::string> where;
};

struct LayerEntry {
    enum class Kind { Feature, Group, Raster };
    Kind kind = Kind::Feature;
    std::string place;
    std::string name;
    std::string source;    // Feature and Raster
    std::string encoding;  // Feature: of the source's text; empty for none
    std::string definitionQuery;
    std::optional<Selection> selection;
    std::vector<LayerEntry> group;
};

struct TableEntry {
    std::string place;
    std::string name;
    std::string source;
    std::string spatialReference;  // as given; empty for none
    std::string encoding;          // of the source's text; empty for none
    std::optional<Selection> selection;
};

struct MapEntry {
    std::string name;
    std::vector<TableEntry> tables;
    std::vector<LayerEntry> layers;
};

// "output": what a run writes, where the command line does not say (empty: a shapefile, the
// layer named after its file).
struct OutputEntry {
    std::string format;  // a GDAL driver's short name
    std::string layer;
};

// "lines": how a run draws its lines, where the command line does not say (empty: straight
// lines in the input's coordinate system).
struct LinesEntry {
    std::string type;                  // a line type's name: "geodesic", "rhumb", ...
    std::optional<double> maxSegment;  // metres
    std::string targetSrs;             // the output's coordinate system, as a user names it

    bool empty() const { return type.empty() && !maxSegment && targetSrs.empty(); }
};

struct Document {
    std::vector<MapEntry> maps;
    std::size_t focus = 0;
    OutputEntry output;
    LinesEntry lines;
};

// A source as given in a document, resolved against the document's folder; paths of GDAL's
// virtual file systems, URLs and connection strings pass unchanged.
std::string resolveSource(const std::string& source, const fs::path& folder);
// A source as a document in `folder` writes it.
std::string relativeSource(const std::string& source, const fs::path& folder);
// The folder of a document file, absolute.
fs::path folderOf(const std::string& file);

}  // namespace app::document
