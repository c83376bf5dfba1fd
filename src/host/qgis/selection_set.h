#pragma once
#include "host/core_classes.h"
#include "host/qgis/cursors.h"
#include "host/qgis/layer_core.h"

namespace host::qgis {

inline constexpr char kUnreadSelection[] = "the selection's layer could not be read";

// The features selected in a QGIS layer, as the layer held them when it was asked.
using SelectionSet = SelectionOver<LayerCore, IdSet, kUnreadSelection>;

// The selection of a layer now; an empty one for a layer that is not valid.
IdSet selectedIds(const QgsVectorLayer* layer);

}  // namespace host::qgis
