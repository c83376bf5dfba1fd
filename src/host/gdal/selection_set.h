#pragma once
#include <memory>

#include "host/gdal/class_core.h"
#include "host/gdal/cursors.h"
#include "host/selection.h"

namespace host::gdal {

// The records selected in a table or layer, as the map held them when it was asked.
class SelectionSet final : public ISelectionSet {
public:
    // `core` is nothing for a table or layer that is not valid.
    SelectionSet(std::shared_ptr<ClassCore> core, IdSet ids)
        : core_(std::move(core)), ids_(std::move(ids)) {}

    std::int32_t Count() const override;
    // Walks the class in the data source's order and delivers the selected records only; for a
    // feature class the cursor is also a feature cursor. 91 for a class that is not valid.
    Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;

private:
    std::shared_ptr<ClassCore> core_;
    IdSet ids_;
};

}  // namespace host::gdal
