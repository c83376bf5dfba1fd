#pragma once
#include <cstdint>

#include "host/fields.h"
#include "host/geometry.h"
#include "host/ref.h"
#include "host/variant.h"

namespace host {

class IRowBuffer {
public:
    virtual ~IRowBuffer() = default;
    // The value at a field position: the object id as a 32-bit integer, null as null. Fails (host
    // error, invalid argument) at -1 or any position outside the fields.
    virtual Variant Value(std::int32_t index) const = 0;
    // Writes a value, converted to the field's type (13 when it cannot be, 94 for null into a
    // field that takes none). Writing the object-id field is ignored: the store assigns ids.
    // Fails at -1 or any position outside the fields.
    virtual void SetValue(std::int32_t index, const Variant& value) = 0;
    virtual Ref<IFields> Fields() const = 0;
};

class IRow : public virtual IRowBuffer {
public:
    virtual std::int32_t OID() const = 0;
};

class IFeatureBuffer : public virtual IRowBuffer {
public:
    virtual Ref<IGeometry> Shape() const = 0;
    // Gives the buffer its geometry (a copy); 13 when the store cannot take that kind of geometry.
    virtual void SetShape(const Ref<IGeometry>& shape) = 0;
};

class IFeature : public virtual IRow, public virtual IFeatureBuffer {};

// An attribute filter. The tool passes none; the host uses it for definition queries.
class IQueryFilter {
public:
    virtual ~IQueryFilter() = default;
    virtual std::string WhereClause() const = 0;
};

class ICursor {
public:
    virtual ~ICursor() = default;
    // The next row, or nothing at the end. A recycling cursor refills one row object.
    virtual Ref<IRow> NextRow() = 0;
};

class IFeatureCursor {
public:
    virtual ~IFeatureCursor() = default;
    // The next feature, or nothing at the end (read cursors only).
    virtual Ref<IFeature> NextFeature() = 0;
    // Writes one feature with the buffer's current values and returns its object id (insert
    // cursors only). The buffer stays usable.
    virtual Variant InsertFeature(const Ref<IFeatureBuffer>& buffer) = 0;
    // Writes what the cursor still buffers. For the shapefile store it completes the output:
    // the files are checked against each other and moved into place under the chosen name, and
    // no feature can be inserted after it; fails when a file is incomplete. Releasing the cursor
    // completes what it holds too, but has nobody to tell of a failure.
    virtual void Flush() = 0;
};

}  // namespace host
