#pragma once
#include <cstdint>
#include <string>

#include "host/fields.h"
#include "host/ref.h"
#include "host/rows.h"

namespace host {

enum FeatureType : int { kFeatureSimple = 1 };

class IWorkspace {
public:
    virtual ~IWorkspace() = default;
    // The workspace's location: the folder of a shapefile, the file of a GeoPackage.
    virtual std::string PathName() const = 0;
};

class IDataset {
public:
    virtual ~IDataset() = default;
    // The dataset's name within its workspace (a shapefile's base name).
    virtual std::string Name() const = 0;
    virtual Ref<IWorkspace> Workspace() const = 0;
};

class IGeoDataset {
public:
    virtual ~IGeoDataset() = default;
    virtual Ref<ISpatialReference> SpatialReference() const = 0;
};

class IClass {
public:
    virtual ~IClass() = default;
    virtual Ref<IFields> Fields() const = 0;
    virtual std::int32_t FindField(const std::string& name) const = 0;
};

class IObjectClass : public virtual IClass {
public:
    virtual std::string AliasName() const = 0;
};

class ITable : public virtual IObjectClass {
public:
    // The number of rows; the filter must be nothing.
    virtual std::int32_t RowCount(const Ref<IQueryFilter>& filter) const = 0;
    virtual Ref<ICursor> Search(const Ref<IQueryFilter>& filter, bool recycling) = 0;
};

class IFeatureClass : public virtual IObjectClass {
public:
    virtual GeometryKind ShapeType() const = 0;
    virtual std::int32_t FeatureCount(const Ref<IQueryFilter>& filter) const = 0;
    virtual Ref<IFeatureCursor> Search(const Ref<IQueryFilter>& filter, bool recycling) = 0;
    virtual Ref<IFeatureBuffer> CreateFeatureBuffer() = 0;
    // An insert cursor; with buffering its inserts reach the file at the latest when it is
    // released.
    virtual Ref<IFeatureCursor> Insert(bool useBuffering) = 0;
};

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
