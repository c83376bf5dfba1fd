#include "linegen/record_to_line.h"

#include <bit>
#include <cmath>

#include "host/geometry.h"
#include "host/host_error.h"
#include "linegen/field_names.h"

namespace linegen {
namespace {

using host::Ref;
using host::Variant;

enum Role { FromX, FromY, FromZ, ToX, ToY, ToZ };

// A table's attribute copy passes over the reserved names, and "SHAPE", which the output never
// copies (its "Shape" is the geometry).
bool isSkippedTableField(const std::string& name) {
    return isReservedFieldName(name) || host::upperCase(name) == "SHAPE";
}

// The empty-Z rule: a point without Z reports a quiet NaN with a clear sign bit; only that value
// stands for "no Z" and counts as 0.
bool isEmptyZ(double z) {
    const auto bits = std::bit_cast<std::uint64_t>(z);
    const bool quiet = (bits & 0x0008000000000000ull) != 0;
    return std::isnan(z) && quiet && !std::signbit(z);
}

}  // namespace

std::string outputNameFor(const FieldNameMap& map, const std::string& inputName) {
    for (const std::string& entry : map) {
        const auto comma = entry.find(',');
        if (comma != std::string::npos && entry.compare(0, comma, inputName) == 0)
            return entry.substr(comma + 1);
    }
    return inputName;
}

RecordToLine::RecordToLine(InputKind kind, const Ref<host::IFields>& inputFields,
                           const Ref<host::IFields>& outputFields, const CoordinateChoices& choices,
                           const FieldNameMap& nameMap)
    : kind_(kind), zInUse_(choices.zInUse) {
    const std::int32_t count = inputFields->FieldCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = inputFields->Field(i)->Name();
        if (kind_ == InputKind::Table) {
            if (isSkippedTableField(name)) continue;
        } else {
            if (name == "Shape") {
                hasShapeField_ = true;
                continue;
            }
            if (name == "FID") continue;
            // Another "SHAPE" is not in the output, and by name both classes give their
            // geometry: copying it would fail every record.
            if (host::upperCase(name) == "SHAPE") continue;
        }
        copies_.push_back(
            {inputFields->FindField(name), outputFields->FindField(outputNameFor(nameMap, name))});
    }

    for (int role = 0; role < 6; ++role) {
        const bool isZ = role == FromZ || role == ToZ;
        if (isZ && !zInUse_) continue;
        const std::string& text = choices.text[static_cast<std::size_t>(role)];
        Source& s = sources_[static_cast<std::size_t>(role)];
        s.shape = kind_ == InputKind::Points && text == kShapeChoice;
        if (!s.shape) s.field = inputFields->FindField(text);
    }

    out_.dist2d = outputFields->FindField("Dist_2d");
    out_.fromX = outputFields->FindField("FROM_X");
    out_.fromY = outputFields->FindField("FROM_Y");
    out_.toX = outputFields->FindField("TO_X");
    out_.toY = outputFields->FindField("TO_Y");
    if (zInUse_) {
        out_.dist3d = outputFields->FindField("Dist_3d");
        out_.fromZ = outputFields->FindField("FROM_Z");
        out_.toZ = outputFields->FindField("TO_Z");
    }
}

void RecordToLine::write(const Ref<host::IRow>& record, const Ref<host::IFeatureBuffer>& buffer,
                         const Ref<host::IFeatureCursor>& insertCursor) const {
    try {
        writeRecord(record, buffer, insertCursor);
    } catch (const host::HostError& e) {
        std::string where;
        if (record) where = " (record with object id " + std::to_string(record->OID()) + ")";
        throw host::HostError(e.number(), e.source(), e.description() + where);
    }
}

void RecordToLine::writeRecord(const Ref<host::IRow>& record,
                               const Ref<host::IFeatureBuffer>& buffer,
                               const Ref<host::IFeatureCursor>& insertCursor) const {
    for (const Copy& c : copies_) buffer->SetValue(c.to, record->Value(c.from));

    // The record's own point, taken as a copy: the empty-Z rule may change it, never the input.
    Ref<host::IPoint> shape;
    if (kind_ == InputKind::Points && hasShapeField_) {
        if (auto p = record.As<host::IFeature>()->Shape().As<host::IPoint>())
            shape = std::make_shared<host::Point>(p->X(), p->Y(), p->Z());
    }

    // Table rules write the coordinate fields with the values as read; point rules with the
    // points' coordinates.
    std::array<Variant, 6> read;
    auto coordinate = [&](int role) -> double {
        const Source& s = sources_[static_cast<std::size_t>(role)];
        if (s.shape) {
            switch (role) {
                case FromX:
                case ToX:
                    return shape->X();
                case FromY:
                case ToY:
                    return shape->Y();
                default:
                    if (isEmptyZ(shape->Z())) shape->SetZ(0.0);
                    return shape->Z();
            }
        }
        Variant& v = read[static_cast<std::size_t>(role)];
        v = record->Value(s.field);
        return v.toDouble();
    };

    auto from = std::make_shared<host::Point>();
    auto to = std::make_shared<host::Point>();
    from->SetX(coordinate(FromX));
    from->SetY(coordinate(FromY));
    to->SetX(coordinate(ToX));
    to->SetY(coordinate(ToY));
    from->SetZ(0.0);
    to->SetZ(0.0);
    auto line = std::make_shared<host::Polyline>();
    line->SetFromPoint(from);
    line->SetToPoint(to);
    const double dist2d = line->Length();

    double dist3d = 0.0;
    if (zInUse_) {
        from->SetZ(coordinate(FromZ));
        to->SetZ(coordinate(ToZ));
        line->SetFromPoint(from);
        line->SetToPoint(to);
        const auto s = line->FromPoint();
        const auto e = line->ToPoint();
        const double dx2 = std::pow(s->X() - e->X(), 2);
        const double dy2 = std::pow(s->Y() - e->Y(), 2);
        const double dz2 = std::pow(s->Z() - e->Z(), 2);
        dist3d = std::sqrt((dx2 + dy2) + dz2);
    }

    auto written = [&](int role, double value) -> Variant {
        return kind_ == InputKind::Table ? read[static_cast<std::size_t>(role)] : Variant(value);
    };
    buffer->SetValue(out_.fromX, written(FromX, from->X()));
    buffer->SetValue(out_.fromY, written(FromY, from->Y()));
    buffer->SetValue(out_.toX, written(ToX, to->X()));
    buffer->SetValue(out_.toY, written(ToY, to->Y()));
    buffer->SetValue(out_.dist2d, dist2d);
    if (zInUse_) {
        buffer->SetValue(out_.fromZ, written(FromZ, from->Z()));
        buffer->SetValue(out_.toZ, written(ToZ, to->Z()));
        buffer->SetValue(out_.dist3d, dist3d);
    }
    buffer->SetShape(line);
    insertCursor->InsertFeature(buffer);
}

}  // namespace linegen
