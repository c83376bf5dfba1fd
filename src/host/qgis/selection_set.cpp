/*
 * Copies the layer's selected ids, so a later change of the selection leaves the set alone.
 */
#include "host/qgis/selection_set.h"

#include <qgsvectorlayer.h>

namespace host::qgis {

IdSet selectedIds(const QgsVectorLayer* layer) {
    if (!layer || !layer->isValid()) return std::make_shared<const QgsFeatureIds>();
    return std::make_shared<const QgsFeatureIds>(layer->selectedFeatureIds());
}

}  // namespace host::qgis
