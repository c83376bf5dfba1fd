#pragma once
#include <memory>

#include "host/core_classes.h"
#include "host/gdal/class_core.h"
#include "host/gdal/cursors.h"

namespace host::gdal {

// A feature buffer to insert into a writable class.
Ref<IFeatureBuffer> newFeatureBuffer(const std::shared_ptr<ClassCore>& core);

// A table over an OGR layer: the identifier field, then the attributes.
using OgrTable = TableOver<ClassCore>;
// A feature class over an OGR layer: the identifier field, "Shape", then the attributes. Classes
// a store creates are writable.
using OgrFeatureClass = FeatureClassOver<ClassCore>;

}  // namespace host::gdal
