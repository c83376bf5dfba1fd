#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "host/field_schema.h"
#include "host/ref.h"
#include "host/rows.h"
#include "host/variant.h"

namespace host {

[[noreturn]] void raiseIdOverflow(std::int64_t id, const std::string& context);

// What the records of both hosts read alike: the identifier and "Shape" positions of the field
// list, and the object id. `Record` is the host's record base, derived from this; it gives
//   std::int64_t featureId() const    the id of the record in its source
//   bool idIsNull() const             whether the record has no id yet (a buffer not inserted)
//   Variant attributeValue(const Slot& slot, std::int32_t index) const
//                                     the value of the attribute at field position `index`
// and `Core` (the class core) gives schema() and context().
template <class Core, class Record>
class RecordOver : public virtual IRowBuffer {
public:
    Variant Value(std::int32_t index) const override {
        const auto& slot = core_->schema().slot(index);
        switch (slot.kind) {
            case SlotKind::ObjectId:
                if (record().idIsNull()) return Variant::null();
                return Variant(oid());
            case SlotKind::Shape:
                return Variant();
            case SlotKind::Attribute:
                break;
        }
        return record().attributeValue(slot, index);
    }
    Ref<IFields> Fields() const override { return core_->schema().fields(); }

    const std::shared_ptr<Core>& core() const { return core_; }

protected:
    explicit RecordOver(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    // The id as the tool sees it; 6 naming the class when it takes more than 32 bits.
    std::int32_t oid() const {
        const std::int64_t id = record().featureId();
        if (id < std::numeric_limits<std::int32_t>::min() ||
            id > std::numeric_limits<std::int32_t>::max()) {
            raiseIdOverflow(id, core_->context());
        }
        return static_cast<std::int32_t>(id);
    }

    std::shared_ptr<Core> core_;

private:
    const Record& record() const { return static_cast<const Record&>(*this); }
};

// A row over a host's record base.
template <class Record>
class RowOver final : public IRow, public Record {
public:
    using Record::Record;
    std::int32_t OID() const override { return this->oid(); }
};

// A feature over a host's record base, which gives its shape as shape() and setShape(shape).
template <class Record>
class FeatureOver final : public IFeature, public Record {
public:
    using Record::Record;
    std::int32_t OID() const override { return this->oid(); }
    Ref<IGeometry> Shape() const override { return this->shape(); }
    void SetShape(const Ref<IGeometry>& shape) override { this->setShape(shape); }
};

}  // namespace host
