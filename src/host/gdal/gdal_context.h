#pragma once
#include "host/layers.h"
#include "host/ref.h"
#include "host/run_context.h"

namespace host::gdal {

// A feature layer of this host without a feature class yet.
Ref<IFeatureLayer> newFeatureLayer();

// Gives a run context what this host makes for the tool: its feature layers and the shapefile
// store.
void equipRunContext(RunContext& context);

}  // namespace host::gdal
