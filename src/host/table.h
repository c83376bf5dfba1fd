#pragma once
#include <cstdint>
#include <string>

#include "host/fields.h"
#include "host/geometry.h"
#include "host/ref.h"
#include "host/rows.h"

namespace host {

enum FeatureType : int { kFeatureSimple = 1 };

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

}  // namespace host
