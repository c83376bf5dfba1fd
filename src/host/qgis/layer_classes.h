#pragma once
#include <memory>

#include "host/core_classes.h"
#include "host/qgis/cursors.h"
#include "host/qgis/layer_core.h"

namespace host::qgis {

// A QGIS layer is read only: these fail.
Ref<IFeatureBuffer> newFeatureBuffer(const std::shared_ptr<LayerCore>& core);
Ref<IFeatureCursor> openInsertCursor(const std::shared_ptr<LayerCore>& core);

// A table over a QGIS vector layer without geometry: the identifier field, then the attributes.
using LayerTable = TableOver<LayerCore>;
// A feature class over a QGIS vector layer with geometry: the identifier field, "Shape", then the
// attributes. It reads only; creating buffers or inserting fails.
using LayerFeatureClass = FeatureClassOver<LayerCore>;

}  // namespace host::qgis
