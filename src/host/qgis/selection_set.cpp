#include "host/qgis/selection_set.h"

namespace host::qgis {

std::int32_t SelectionSet::Count() const {
    return ids_ ? static_cast<std::int32_t>(ids_->size()) : 0;
}

Ref<ICursor> SelectionSet::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    if (!core_) raiseObjectNotSet("the selection's layer could not be read");
    const IdSet ids = ids_ ? ids_ : std::make_shared<const QgsFeatureIds>();
    if (core_->kind() == ClassKind::Table) {
        return openRowCursor(core_, whereOf(filter), ids, recycling);
    }
    return openFeatureCursor(core_, whereOf(filter), ids, recycling).As<ICursor>();
}

IdSet selectedIds(const QgsVectorLayer* layer) {
    if (!layer || !layer->isValid()) return std::make_shared<const QgsFeatureIds>();
    return std::make_shared<const QgsFeatureIds>(layer->selectedFeatureIds());
}

}  // namespace host::qgis
