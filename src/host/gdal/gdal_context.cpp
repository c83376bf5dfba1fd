/*
 * Gives a run context the layer factory itself, to call when it needs a layer, but a store already
 * made.
 */
#include "host/gdal/gdal_context.h"

#include "host/gdal/map_layers.h"
#include "host/shapefile/shapefile_output_store.h"

namespace host::gdal {

Ref<IFeatureLayer> newFeatureLayer() { return std::make_shared<FeatureLayer>(); }

void equipRunContext(RunContext& context) {
    context.newFeatureLayer = newFeatureLayer;
    context.outputStore = newShapefileOutputStore();
}

}  // namespace host::gdal
