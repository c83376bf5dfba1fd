#pragma once
#include <memory>

#include "host/gdal/class_core.h"
#include "host/rows.h"

namespace host::gdal {

// An insert cursor for a line shapefile the store creates, writing through the class's
// ShapefileWriter: each record as the buffer's feature holds it once the store's value rules have
// checked it, whole records only, never past the file size limit.
Ref<IFeatureCursor> openShapefileInsertCursor(std::shared_ptr<ClassCore> core);

}  // namespace host::gdal
