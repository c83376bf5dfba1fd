/*
 * Creates an empty GDAL feature layer behind the host's IFeatureLayer interface.
 */
#include "host/feature_layer_factory.h"

#include "host/gdal/map_layers.h"

namespace host {

Ref<IFeatureLayer> NewFeatureLayer() { return std::make_shared<gdal::FeatureLayer>(); }

}  // namespace host
