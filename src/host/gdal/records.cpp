#include "host/gdal/records.h"

#include <limits>

#include "host/gdal/field_values.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_geometry.h"

namespace host::gdal {
namespace {

// OGR warns when it does not take or give a value as it is: the record fails with its words.
void failOnWarnings(const GdalMessages& messages, const OGRFeature& feature, int ogrIndex,
                    const std::string& doing) {
    std::string text;
    for (const GdalMessage& m : messages.messages()) {
        if (m.kind != CE_None) text += (text.empty() ? "" : "; ") + m.text;
    }
    if (text.empty()) return;
    raiseHost(err::kHostFailure, "GDAL warned while " + doing + " field " +
                                     feature.GetFieldDefnRef(ogrIndex)->GetNameRef() + ": " + text);
}

}  // namespace

RecordBase::RecordBase(std::shared_ptr<ClassCore> core, OGRFeatureUniquePtr feature)
    : core_(std::move(core)), feature_(std::move(feature)) {}

std::int32_t RecordBase::oid() const {
    const GIntBig fid = feature_->GetFID();
    if (fid < std::numeric_limits<std::int32_t>::min() ||
        fid > std::numeric_limits<std::int32_t>::max()) {
        throw HostError(
            err::kOverflow, "Quorvane.Host",
            "Overflow: object id " + std::to_string(fid) + " (" + core_->context() + ")");
    }
    return static_cast<std::int32_t>(fid);
}

Variant RecordBase::Value(std::int32_t index) const {
    GdalMessages messages;
    const FieldSlot& slot = core_->schema().slot(index);
    switch (slot.kind) {
        case FieldSlot::Kind::ObjectId:
            if (feature_->GetFID() == OGRNullFID) return Variant::null();
            return Variant(oid());
        case FieldSlot::Kind::Shape:
            return Variant();
        case FieldSlot::Kind::Attribute:
            break;
    }
    Variant value = readAttribute(*feature_, slot.ogrIndex);
    failOnWarnings(messages, *feature_, slot.ogrIndex, "reading");
    return value;
}

void RecordBase::SetValue(std::int32_t index, const Variant& value) {
    GdalMessages messages;
    const FieldSlot& slot = core_->schema().slot(index);
    switch (slot.kind) {
        case FieldSlot::Kind::ObjectId:
            return;  // the store assigns ids
        case FieldSlot::Kind::Shape:
            raiseTypeMismatch("the shape field takes a geometry, not a value");
        case FieldSlot::Kind::Attribute:
            break;
    }
    const FormatLimit limit = writeAttribute(*feature_, slot.ogrIndex, value, core_->dbfLimits());
    failOnWarnings(messages, *feature_, slot.ogrIndex, "setting");
    core_->noteFormatLimit(slot.ogrIndex, limit);
}

Ref<IGeometry> OgrFeature::Shape() const {
    GdalMessages quiet;
    return toHostGeometry(feature().GetGeometryRef());
}

void OgrFeature::SetShape(const Ref<IGeometry>& shape) {
    GdalMessages quiet;
    std::unique_ptr<OGRGeometry> geometry = toOgrGeometry(shape);
    feature().SetGeometryDirectly(geometry.release());
}

}  // namespace host::gdal
