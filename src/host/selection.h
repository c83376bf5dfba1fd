#pragma once
#include <cstdint>

#include "host/ref.h"
#include "host/rows.h"

namespace host {

class ISelectionSet {
public:
    virtual ~ISelectionSet() = default;
    virtual std::int32_t Count() const = 0;
    // A cursor over the selected records; for a feature class its rows are features (the cursor
    // is an IFeatureCursor too).
    virtual Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) = 0;
};

class ITableSelection {
public:
    virtual ~ITableSelection() = default;
    virtual Ref<ISelectionSet> SelectionSet() const = 0;
};

class IFeatureSelection {
public:
    virtual ~IFeatureSelection() = default;
    virtual Ref<ISelectionSet> SelectionSet() const = 0;
};

}  // namespace host
