#include "host/gdal/records.h"

#include <limits>

#include "host/gdal/field_values.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_geometry.h"

namespace host::gdal {
namespace {

// What GDAL said from the `from`th message of the scope on.
std::string saidSince(const GdalMessages& messages, std::size_t from) {
    std::string text;
    const auto& all = messages.messages();
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].kind != CE_None) text += (text.empty() ? "" : "; ") + all[i].text;
    }
    return text;
}

// OGR warns when it does not take or give a value as it is: the record fails with its words.
void failOnWarnings(const std::string& said, const OGRFeature& feature, int ogrIndex,
                    const std::string& doing) {
    if (said.empty()) return;
    raiseHost(err::kHostFailure, "GDAL warned while " + doing + " field " +
                                     feature.GetFieldDefnRef(ogrIndex)->GetNameRef() + ": " + said);
}

}  // namespace

void readValues(const OGRFeature& feature, const GdalMessages& messages, ReadValues& values) {
    values.filled = false;
    values.warnings.clear();
    values.shape = ReadValues::Shape::Unread;
    if (const OGRGeometry* geometry = feature.GetGeometryRef(); !geometry) {
        values.shape = ReadValues::Shape::None;
    } else if (wkbFlatten(geometry->getGeometryType()) == wkbPoint) {
        const auto* p = geometry->toPoint();
        if (p->IsEmpty()) {
            values.shape = ReadValues::Shape::None;
        } else {
            values.shape = ReadValues::Shape::Point;
            values.x = p->getX();
            values.y = p->getY();
            values.z = p->Is3D() ? p->getZ() : Point::noZ();
        }
    }
    const int n = feature.GetFieldCount();
    values.values.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::size_t heard = messages.messages().size();
        values.values[static_cast<std::size_t>(i)] = readAttribute(feature, i);
        if (messages.messages().size() == heard) continue;
        std::string said = saidSince(messages, heard);
        if (!said.empty()) values.warnings.emplace_back(i, std::move(said));
    }
    values.filled = true;
}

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
    if (read_.filled) {
        for (const auto& [ogrIndex, said] : read_.warnings) {
            if (ogrIndex == slot.ogrIndex) failOnWarnings(said, *feature_, ogrIndex, "reading");
        }
        return read_.values[static_cast<std::size_t>(slot.ogrIndex)];
    }
    GdalMessages messages;
    Variant value = readAttribute(*feature_, slot.ogrIndex);
    failOnWarnings(saidSince(messages, 0), *feature_, slot.ogrIndex, "reading");
    return value;
}

void RecordBase::SetValue(std::int32_t index, const Variant& value) {
    read_.filled = false;  // the values read no longer tell what the feature holds
    const FieldSlot& slot = core_->schema().slot(index);
    switch (slot.kind) {
        case FieldSlot::Kind::ObjectId:
            return;  // the store assigns ids
        case FieldSlot::Kind::Shape:
            raiseTypeMismatch("the shape field takes a geometry, not a value");
        case FieldSlot::Kind::Attribute:
            break;
    }
    const OGRFieldDefn& field = core_->fieldDefn(slot.ogrIndex);
    // Most values of a run are reals into the fields that held the last record's: that calls
    // nothing that can speak, and a message scope would cost more than the rest of the call.
    if (const auto limit =
            writeRealInPlace(*feature_, slot.ogrIndex, field, value, core_->dbfLimits())) {
        core_->noteFormatLimit(slot.ogrIndex, *limit);
        return;
    }
    GdalMessages messages;
    const FormatLimit limit =
        writeAttribute(*feature_, slot.ogrIndex, field, value, core_->dbfLimits());
    if (!messages.messages().empty())
        failOnWarnings(saidSince(messages, 0), *feature_, slot.ogrIndex, "setting");
    core_->noteFormatLimit(slot.ogrIndex, limit);
}

Ref<IGeometry> OgrFeature::Shape() const {
    // A point read with the values is the feature's own until its geometry is set.
    switch (read().shape) {
        case ReadValues::Shape::None:
            return nullptr;
        case ReadValues::Shape::Point:
            return std::make_shared<Point>(read().x, read().y, read().z);
        case ReadValues::Shape::Unread:
            break;
    }
    GdalMessages quiet;
    return toHostGeometry(feature().GetGeometryRef());
}

void OgrFeature::SetShape(const Ref<IGeometry>& shape) {
    shapeChanged();
    GdalMessages quiet;
    // A buffer refilled per record keeps its line and takes the new end points into it.
    const auto* plain = dynamic_cast<const Polyline*>(shape.shared().get());
    OGRGeometry* held = feature().GetGeometryRef();
    if (plain && plain->isComplete() && held &&
        wkbFlatten(held->getGeometryType()) == wkbLineString) {
        setLine(*held->toLineString(), *plain);
        return;
    }
    std::unique_ptr<OGRGeometry> geometry = toOgrGeometry(shape);
    // A class of 3D lines keeps the ends' Z.
    if (plain && plain->isComplete() && OGR_GT_HasZ(feature().GetDefnRef()->GetGeomType())) {
        geometry->set3D(TRUE);
        setLine(*geometry->toLineString(), *plain);
    }
    feature().SetGeometryDirectly(geometry.release());
}

}  // namespace host::gdal
