/*
 * Counts the selected records and opens a row or feature cursor over them, both from one held id
 * list.
 */
#include "host/gdal/selection_set.h"

namespace host::gdal {

std::int32_t SelectionSet::Count() const {
    return ids_ ? static_cast<std::int32_t>(ids_->size()) : 0;
}

Ref<ICursor> SelectionSet::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    if (!core_) raiseObjectNotSet("the selection's data source could not be opened");
    // A missing list is passed on as an empty one, matching the 0 Count gives.
    const IdSet ids = ids_ ? ids_ : std::make_shared<const std::vector<std::int64_t>>();
    if (core_->kind() == ClassKind::Table) {
        return openRowCursor(core_, whereOf(filter), ids, recycling);
    }
    return openFeatureCursor(core_, whereOf(filter), ids, recycling).As<ICursor>();
}

}  // namespace host::gdal
