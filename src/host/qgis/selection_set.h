#pragma once
#include <memory>

#include "host/qgis/cursors.h"
#include "host/qgis/layer_core.h"
#include "host/selection.h"

namespace host::qgis {

// The features selected in a QGIS layer, as the layer held them when it was asked.
class SelectionSet final : public ISelectionSet {
public:
    // `core` is nothing for a layer that is not valid.
    SelectionSet(std::shared_ptr<LayerCore> core, IdSet ids)
        : core_(std::move(core)), ids_(std::move(ids)) {}

    std::int32_t Count() const override;
    // Walks the layer in the provider's order and delivers the selected records only; for a
    // feature class the cursor is also a feature cursor. 91 for a layer that is not valid.
    Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;

private:
    std::shared_ptr<LayerCore> core_;
    IdSet ids_;
};

// The selection of a layer now; an empty one for a layer that is not valid.
IdSet selectedIds(const QgsVectorLayer* layer);

}  // namespace host::qgis
