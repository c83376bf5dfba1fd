#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/gdal/shared_dataset.h"

namespace host::gdal {

// A source text split into the dataset to open and the layer to pick ("|layername=NAME").
struct SourceParts {
    std::string path;
    std::string layerName;  // empty: the first layer
};
SourceParts parseSource(const std::string& source);

// What opening a dataset gave, with GDAL's words about it.
struct OpenedDataset {
    std::shared_ptr<SharedDataset> dataset;  // nothing when GDAL could not open it
    std::string failure;                     // then why not
    std::vector<std::string> errors;  // failures GDAL reported while opening one that did open
};

// Opens a vector dataset read-only. A CSV's column types are detected over the whole file (a
// .csvt wins), and all its columns are read: a file with more than 100000 is not opened. A
// shapefile's whole-number columns are typed from their values, so that a 64-bit integer 19 or 20
// digits wide keeps its digits. The warnings GDAL gives while opening are told as host notices.
// Fails with 5 for a path holding a NUL; a path GDAL cannot open is no failure, nor is a local
// path that is, or whose folder holds a file of its name that is, neither a regular file nor a
// folder (a FIFO, a device): GDAL does not open it. A stop signal while GDAL opens ends the
// program (nothing is written yet); after a stop request nothing is opened.
//
// `encoding` (an iconv name; empty: none) says what the source's text is in, over what a .cpg
// says: the text of a CSV file or a shapefile is then read as stored and into UTF-8 by the host
// (SharedDataset::textEncoding), which refuses a byte the encoding does not define. Fails with 5
// for a name iconv does not know, and for a source whose driver reads its text in the encoding
// its format fixes, which no name given can change.
OpenedDataset openVector(const std::string& path, const std::string& encoding = "");
// Opens a raster dataset read-only; as openVector.
OpenedDataset openRaster(const std::string& path);

// The layer a source names in an open dataset; nothing when it has no such layer.
OGRLayer* pickLayer(const SharedDataset& dataset, const std::string& layerName);

// The name a layer or table gets when its source cannot be opened: the layer name it asks for,
// else the file name without extension; a connection string's password left out, as the name
// is shown.
std::string fallbackName(const SourceParts& parts);

}  // namespace host::gdal
