#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/field_schema.h"
#include "host/path_workspace.h"
#include "host/ref.h"
#include "host/rows.h"
#include "host/selection.h"
#include "host/table.h"
#include "host/workspace.h"

namespace host {

// The tables, feature classes and selection sets both hosts make over a class core of theirs.
// What they tell comes from the core (schema(), kind(), name(), workspacePath(), count(where),
// shapeType(), spatialReference()); what they open comes from functions the host declares
// beside its core, in the core's namespace, so that a call finds them by the core's type:
//   openRowCursor(core, where, ids, recycling)      a row cursor over the records the where
//                                                   clause lets through and, unless `ids` is
//                                                   nothing, whose ids are in `ids`
//   openFeatureCursor(core, where, ids, recycling)  the same delivering features
//   newFeatureBuffer(core)                          a buffer to insert (CreateFeatureBuffer)
//   openInsertCursor(core)                          an insert cursor (Insert)
// `core` is the std::shared_ptr to the core.

// The where clause of a query filter (empty for nothing).
inline std::string whereOf(const Ref<IQueryFilter>& filter) {
    return filter ? filter->WhereClause() : "";
}

// What a table and a feature class tell alike. `Class` is ITable or IFeatureClass.
template <class Core, class Class>
class ClassOver : public Class, public IDataset {
public:
    explicit ClassOver(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    const std::shared_ptr<Core>& core() const { return core_; }

    Ref<IFields> Fields() const override { return core_->schema().fields(); }
    std::int32_t FindField(const std::string& name) const override {
        return core_->schema().findField(name);
    }
    std::string AliasName() const override { return core_->name(); }

    std::string Name() const override { return core_->name(); }
    Ref<IWorkspace> Workspace() const override {
        return std::make_shared<PathWorkspace>(core_->workspacePath());
    }

protected:
    std::shared_ptr<Core> core_;
};

// A table: the identifier field, then the attributes.
template <class Core>
class TableOver final : public ClassOver<Core, ITable> {
public:
    using ClassOver<Core, ITable>::ClassOver;

    std::int32_t RowCount(const Ref<IQueryFilter>& filter) const override {
        return this->core_->count(whereOf(filter));
    }
    Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override {
        return openRowCursor(this->core_, whereOf(filter), nullptr, recycling);
    }
};

// A feature class: the identifier field, "Shape", then the attributes.
template <class Core>
class FeatureClassOver final : public ClassOver<Core, IFeatureClass>, public IGeoDataset {
public:
    using ClassOver<Core, IFeatureClass>::ClassOver;

    GeometryKind ShapeType() const override { return this->core_->shapeType(); }
    std::int32_t FeatureCount(const Ref<IQueryFilter>& filter) const override {
        return this->core_->count(whereOf(filter));
    }
    Ref<IFeatureCursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override {
        return openFeatureCursor(this->core_, whereOf(filter), nullptr, recycling);
    }
    Ref<IFeatureBuffer> CreateFeatureBuffer() override { return newFeatureBuffer(this->core_); }
    // A host's insert cursor buffers as its store needs; asking for buffering adds nothing.
    Ref<IFeatureCursor> Insert(bool) override { return openInsertCursor(this->core_); }

    Ref<ISpatialReference> SpatialReference() const override {
        return this->core_->spatialReference();
    }
};

// The records selected in a table or layer, as they were when the selection was asked for.
// `Ids` is the host's selection of object ids, a shared pointer to a const container;
// `unread` says why a selection over no core fails (91).
template <class Core, class Ids, const char* unread>
class SelectionOver final : public ISelectionSet {
public:
    // `core` is nothing for a table or layer that is not valid.
    SelectionOver(std::shared_ptr<Core> core, Ids ids)
        : core_(std::move(core)), ids_(std::move(ids)) {}

    std::int32_t Count() const override {
        return ids_ ? static_cast<std::int32_t>(ids_->size()) : 0;
    }
    // Walks the class in its source's order and delivers the selected records only; for a
    // feature class the cursor is also a feature cursor. 91 for a class that is not valid.
    Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override {
        if (!core_) raiseObjectNotSet(unread);
        const Ids ids = ids_ ? ids_ : std::make_shared<typename Ids::element_type>();
        if (core_->kind() == ClassKind::Table) {
            return openRowCursor(core_, whereOf(filter), ids, recycling);
        }
        return openFeatureCursor(core_, whereOf(filter), ids, recycling).template As<ICursor>();
    }

private:
    std::shared_ptr<Core> core_;
    Ids ids_;
};

}  // namespace host
