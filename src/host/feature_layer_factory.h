#pragma once
#include "host/layers.h"
#include "host/ref.h"

namespace host {

// A new feature layer without a feature class (what "new FeatureLayer" gives).
Ref<IFeatureLayer> NewFeatureLayer();

}  // namespace host
