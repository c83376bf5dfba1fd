#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/rows.h"

namespace host::gdal {

class LineOutput;
class StagedShapefile;

// An insert cursor for a line shapefile the store creates, writing through its ShapefileWriter:
// each record as the buffer holds it once the store's value rules have checked it, whole records
// only, never past the file size limit.
Ref<IFeatureCursor> openShapefileInsertCursor(std::shared_ptr<LineOutput> output);

}  // namespace host::gdal
