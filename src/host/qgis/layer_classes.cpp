/*
 * Answers requests to write to a QGIS layer: both functions raise a host failure whose message
 * carries the layer's context.
 */
#include "host/qgis/layer_classes.h"

#include "host/host_error.h"

namespace host::qgis {

Ref<IFeatureBuffer> newFeatureBuffer(const std::shared_ptr<LayerCore>& core) {
    raiseHost(err::kHostFailure, "A QGIS layer is read only: " + core->context());
}

Ref<IFeatureCursor> openInsertCursor(const std::shared_ptr<LayerCore>& core) {
    raiseHost(err::kHostFailure, "A QGIS layer is read only: " + core->context());
}

}  // namespace host::qgis
