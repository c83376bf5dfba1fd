#pragma once
#include <qgsfeatureid.h>

#include <memory>
#include <string>

#include "host/qgis/layer_core.h"
#include "host/rows.h"

namespace host::qgis {

// Feature ids of a selection; nothing means every record.
using IdSet = std::shared_ptr<const QgsFeatureIds>;

// A row cursor over the records the layer shows (its subset string applied) that the filter (a
// QGIS expression) lets through and, when given, whose ids are in `ids`, in the provider's
// order. Fails naming the filter when QGIS cannot parse it.
Ref<ICursor> openRowCursor(std::shared_ptr<LayerCore> core, const std::string& where, IdSet ids,
                           bool recycling);
// The same delivering features; the cursor is also an ICursor whose rows are those features.
Ref<IFeatureCursor> openFeatureCursor(std::shared_ptr<LayerCore> core, const std::string& where,
                                      IdSet ids, bool recycling);

}  // namespace host::qgis
