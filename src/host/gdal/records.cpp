#include "host/gdal/records.h"

#include <cstring>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <variant>

#include "host/gdal/field_values.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_geometry.h"
#include "host/gdal/text_recoding.h"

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

// `object` as a T when it is exactly a T, else nothing: told by its type, which is cheaper per
// record than a cast's search of the classes (the classes asked for are final).
template <class T, class Base>
T* exactly(Base* object) {
    if (!object || typeid(*object) != typeid(T)) return nullptr;
    using Void = std::conditional_t<std::is_const_v<Base>, const void, void>;
    return static_cast<T*>(dynamic_cast<Void*>(object));
}

// Text of a source in another encoding, read into UTF-8 in place; why not when it is no text of
// that encoding.
std::optional<std::string> recodeValue(TextRecoder& recoder, Variant& value,
                                       const OGRFieldDefn& field, const std::string& name) {
    const auto* read = std::get_if<std::string>(&value.value());
    if (!read || field.GetType() == OFTBinary || recoder.readsAsIs(*read)) return std::nullopt;
    std::string text = *read;
    const auto why = recoder.recode(text);
    if (!why) {
        value = Variant(std::move(text));
        return std::nullopt;
    }
    return "Invalid procedure call or argument: the value " + shownValue(value) + " of field " +
           name + " is no " + recoder.encoding() + " text: " + *why +
           "; check the encoding named for the source";
}

}  // namespace

OgrFeature* ownFeature(const Ref<IFeatureBuffer>& buffer) {
    return exactly<OgrFeature>(buffer.shared().get());
}

ValueReader::ValueReader(const std::string& encoding) {
    if (!encoding.empty()) recoder_ = std::make_unique<TextRecoder>(encoding);
}

ValueReader::~ValueReader() = default;

void ValueReader::learn(const OGRFeatureDefn* defn) {
    defn_ = defn;
    kinds_.clear();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        const OGRFieldDefn& field = *defn->GetFieldDefn(i);
        Kind kind = Kind::Other;
        switch (field.GetType()) {
            case OFTInteger:
                kind = field.GetSubType() == OFSTInt16 ? Kind::Int16 : Kind::Int32;
                break;
            case OFTInteger64:
                kind = Kind::Int64;
                break;
            case OFTReal:
                kind = field.GetSubType() == OFSTFloat32 ? Kind::Float : Kind::Double;
                break;
            case OFTString:
                kind = Kind::Text;
                break;
            default:
                break;
        }
        kinds_.push_back(kind);
    }
    names_.clear();
    if (!recoder_) return;
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        std::string name = defn->GetFieldDefn(i)->GetNameRef();
        recoder_->recode(name);  // the schema refused a name that is no text of the encoding
        names_.push_back(std::move(name));
    }
}

void ValueReader::recode(int i, Variant& value, ReadValues& values) {
    const auto at = static_cast<std::size_t>(i);
    if (auto why = recodeValue(*recoder_, value, *defn_->GetFieldDefn(i), names_[at]))
        values.refused.emplace_back(i, std::move(*why));
}

void ValueReader::read(const OGRFeature& feature, const GdalMessages& messages,
                       ReadValues& values) {
    values.filled = false;
    values.warnings.clear();
    values.refused.clear();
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
    if (feature.GetDefnRef() != defn_ || static_cast<std::size_t>(n) != kinds_.size())
        learn(feature.GetDefnRef());
    values.values.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Variant& value = values.values[static_cast<std::size_t>(i)];
        const Kind kind = kinds_[static_cast<std::size_t>(i)];
        // The values the standard accessors would give for these types, without looking the
        // field up again: reading them calls nothing that can speak.
        if (kind != Kind::Other) {
            const OGRField& raw = *feature.GetRawFieldRef(i);
            if (!feature.IsFieldSetAndNotNull(i)) {
                value = Variant::null();
                continue;
            }
            switch (kind) {
                case Kind::Int16:
                    value = Variant(static_cast<std::int16_t>(raw.Integer));
                    continue;
                case Kind::Int32:
                    value = Variant(static_cast<std::int32_t>(raw.Integer));
                    continue;
                case Kind::Int64:
                    value = Variant(static_cast<std::int64_t>(raw.Integer64));
                    continue;
                case Kind::Float:
                    value = Variant(static_cast<float>(raw.Real));
                    continue;
                case Kind::Double:
                    value = Variant(raw.Real);
                    continue;
                case Kind::Text:
                    value = Variant(std::string(raw.String ? raw.String : ""));
                    if (recoder_) recode(i, value, values);
                    continue;
                case Kind::Other:
                    break;
            }
        }
        const std::size_t heard = messages.messages().size();
        value = readAttribute(feature, i);
        if (recoder_) recode(i, value, values);
        if (messages.messages().size() == heard) continue;
        std::string said = saidSince(messages, heard);
        if (!said.empty()) values.warnings.emplace_back(i, std::move(said));
    }
    values.filled = true;
}

RecordBase::RecordBase(std::shared_ptr<ClassCore> core, OGRFeatureUniquePtr feature)
    : RecordOver(std::move(core)), feature_(std::move(feature)) {}

RecordBase::RecordBase(std::shared_ptr<ClassCore> core, std::int64_t id)
    : RecordOver(std::move(core)), id_(id) {}

// Our reader's values are of the plain types its layers hold: integers, reals, text or null.
void RecordBase::makeFeature() const {
    feature_.reset(new OGRFeature(core_->layer().GetLayerDefn()));
    feature_->SetFID(id_);
    for (std::size_t i = 0; i < read_.values.size(); ++i) {
        const int at = static_cast<int>(i);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    feature_->SetField(at, v);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    feature_->SetField(at, static_cast<GIntBig>(v));
                } else if constexpr (std::is_same_v<T, double>) {
                    feature_->SetField(at, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    feature_->SetField(at, v.c_str());
                } else {
                    feature_->SetFieldNull(at);
                }
            },
            read_.values[i].value());
    }
}

Variant RecordBase::attributeValue(const FieldSlot& slot, std::int32_t index) const {
    if (read_.filled) {
        for (const auto& [ogrIndex, said] : read_.warnings) {
            if (ogrIndex == slot.ogrIndex) failOnWarnings(said, feature(), ogrIndex, "reading");
        }
        for (const auto& [ogrIndex, why] : read_.refused) {
            if (ogrIndex == slot.ogrIndex)
                throw HostError(err::kInvalidArgument, "Quorvane.Host", why);
        }
        return read_.values[static_cast<std::size_t>(slot.ogrIndex)];
    }
    GdalMessages messages;
    Variant value = readAttribute(feature(), slot.ogrIndex);
    failOnWarnings(saidSince(messages, 0), feature(), slot.ogrIndex, "reading");
    if (const std::string& encoding = core_->textEncoding(); !encoding.empty()) {
        TextRecoder recoder(encoding);
        if (auto why = recodeValue(recoder, value, core_->fieldDefn(slot.ogrIndex),
                                   core_->schema().fields()->Field(index)->Name()))
            throw HostError(err::kInvalidArgument, "Quorvane.Host", *why);
    }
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
    // Most values of a run are numbers into the fields that held the last record's: that calls
    // nothing that can speak, and a message scope would cost more than the rest of the call.
    if (const auto limit =
            writeInPlace(feature(), slot.ogrIndex, field, value, core_->dbfLimits())) {
        core_->noteFormatLimit(slot.ogrIndex, *limit);
        return;
    }
    GdalMessages messages;
    const FormatLimit limit =
        writeAttribute(feature(), slot.ogrIndex, field, value, core_->dbfLimits());
    if (!messages.messages().empty())
        failOnWarnings(saidSince(messages, 0), feature(), slot.ogrIndex, "setting");
    core_->noteFormatLimit(slot.ogrIndex, limit);
}

bool RecordBase::TakeLineDrawnAhead(const Point& from, const Point& to, EarthLine& line) {
    if (!read_.lineDrawn) return false;
    const double ends[6] = {from.X(), from.Y(), from.Z(), to.X(), to.Y(), to.Z()};
    if (std::memcmp(ends, read_.lineEnds, sizeof ends) != 0) return false;
    std::swap(line.parts, read_.line.parts);
    line.length = read_.line.length;
    read_.lineDrawn = false;
    return true;
}

Ref<IGeometry> RecordBase::shape() const {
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

void RecordBase::setShape(const Ref<IGeometry>& shape) {
    shapeChanged();
    // A buffer refilled per record keeps its line and takes the new end points into it; a line
    // of two points already takes them without a message scope.
    if (const auto* parted = exactly<const PartedLine>(shape.shared().get())) {
        const OGRwkbGeometryType type = feature().GetDefnRef()->GetGeomType();
        GdalMessages quiet;
        feature().SetGeometryDirectly(partedGeometry(parted->parts(), OGR_GT_HasZ(type) != 0,
                                                     wkbFlatten(type) == wkbMultiLineString)
                                          .release());
        return;
    }
    const Polyline* plain = exactly<const Polyline>(shape.shared().get());
    OGRGeometry* held = feature().GetGeometryRef();
    const bool keepsLine = plain && plain->isComplete() && held &&
                           wkbFlatten(held->getGeometryType()) == wkbLineString;
    if (keepsLine && setTwoPointLine(*held->toLineString(), *plain)) return;
    GdalMessages quiet;
    if (keepsLine) {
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
