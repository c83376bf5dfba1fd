#pragma once
#include <string>

namespace app {

// A few lines on what a run wrote: the file, its feature count and its fields, read back with
// GDAL.
std::string summarizeOutput(const std::string& shapefilePath);

}  // namespace app
