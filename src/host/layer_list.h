#pragma once
#include <vector>

#include "host/layers.h"
#include "host/map.h"
#include "host/ref.h"

namespace host {

// What IMap.Layers gives over a map whose top-level layers are `top`: the layers of the kind
// `uid` names (the feature layers for kGeoFeatureLayerUID, all layers for nothing), depth first
// with a group layer before the layers it holds, which are entered only when `recursive`. 5 for
// an identifier no map knows.
Ref<IEnumLayer> layersOfKind(const std::vector<Ref<ILayer>>& top, const Ref<UID>& uid,
                             bool recursive);

}  // namespace host
