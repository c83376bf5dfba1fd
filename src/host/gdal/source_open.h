#pragma once
#include <memory>
#include <string>

#include "host/gdal/shared_dataset.h"

namespace host::gdal {

// A source text split into the dataset to open and the layer to pick ("|layername=NAME").
struct SourceSpec {
    std::string path;
    std::string layerName;  // empty: the first layer
};
SourceSpec parseSource(const std::string& source);

// Opens a vector dataset read-only (CSV with type detection); nothing when GDAL cannot open it.
std::shared_ptr<SharedDataset> openVector(const std::string& path);
// Opens a raster dataset read-only; nothing when GDAL cannot open it.
std::shared_ptr<SharedDataset> openRaster(const std::string& path);

// The layer a source names in an open dataset; nothing when it has no such layer.
OGRLayer* pickLayer(const SharedDataset& dataset, const std::string& layerName);

// The name a layer or table gets when its source cannot be opened: the layer name it asks for,
// else the file name without extension.
std::string fallbackName(const SourceSpec& spec);

}  // namespace host::gdal
