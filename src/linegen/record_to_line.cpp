#include "linegen/record_to_line.h"

#include <cmath>
#include <optional>
#include <utility>

#include "host/geometry.h"
#include "host/host_error.h"
#include "host/run_options.h"
#include "host/skipped_records.h"
#include "host/stop_request.h"

namespace linegen {
namespace {

using host::Ref;
using host::Variant;

enum Role { FromX, FromY, FromZ, ToX, ToY, ToZ };

// The field of exactly that name, else the lookup's (which ignores case): of "Name" and "NAME" each
// choice reads its own.
std::int32_t positionOf(const host::IFields& fields, const std::string& name) {
    const std::int32_t count = fields.FieldCount();
    for (std::int32_t i = 0; i < count; ++i) {
        if (fields.Field(i)->Name() == name) return i;
    }
    return fields.FindField(name);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> splitEntry(const std::string& entry) {
    const auto comma = entry.rfind(',');
    if (comma == std::string::npos) return std::nullopt;
    return std::make_pair(entry.substr(0, comma), entry.substr(comma + 1));
}

RecordToLine::RecordToLine(InputKind kind, const Ref<host::IFields>& inputFields,
                           const Ref<host::IFields>& outputFields, const CoordinateChoices& choices,
                           const FieldNameMap& nameMap)
    : kind_(kind), zInUse_(choices.zInUse) {
    // The map lists the copied fields in input order. Each field takes the first entry of its
    // exact name not taken yet, so fields of one name (a CSV may repeat a header) keep their own
    // columns; a field without an entry is one the output does not hold. Values are read at the
    // field's own position: a lookup by name ignores case and would find the first of "Name" and
    // "NAME".
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& entry : nameMap) {
        if (auto pair = splitEntry(entry)) entries.push_back(std::move(*pair));
    }
    std::vector<bool> used(entries.size(), false);
    const std::int32_t count = inputFields->FieldCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = inputFields->Field(i)->Name();
        if (kind_ == InputKind::Points && name == "Shape") {
            hasShapeField_ = true;
            continue;
        }
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (used[e] || entries[e].first != name) continue;
            used[e] = true;
            copies_.push_back({i, outputFields->FindField(entries[e].second), name});
            break;
        }
    }

    for (int role = 0; role < 6; ++role) {
        const bool isZ = role == FromZ || role == ToZ;
        if (isZ && !zInUse_) continue;
        const std::string& text = choices.text[static_cast<std::size_t>(role)];
        Source& s = sources_[static_cast<std::size_t>(role)];
        s.shape = kind_ == InputKind::Points && text == kShapeChoice;
        s.name = text;
        if (!s.shape) s.field = positionOf(*inputFields, text);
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
    geodesic_ = host::runOptions().geodesic;
    if (geodesic_) out_.distGeod = outputFields->FindField("Dist_Geod");
    lines_ = host::runOptions().lines;
    if (lines_ && host::runOptions().lineSources) {
        host::LineSources told;
        for (std::size_t role = 0; role < 6; ++role) {
            const Source& s = sources_[role];
            told.fields[role] = s.shape ? host::LineSources::kPointShape : s.field;
        }
        host::runOptions().lineSources->publish(told);
    }
    if (host::hasLineLength(host::runOptions()))
        out_.distLine = outputFields->FindField("Dist_Line");
}

void RecordToLine::write(const Ref<host::IRow>& record, const Ref<host::IFeatureBuffer>& buffer,
                         const Ref<host::IFeatureCursor>& insertCursor) const {
    Step at;
    try {
        writeRecord(record, buffer, insertCursor, at);
    } catch (const host::HostError& e) {
        const bool leftOut = skippable(e, at);
        if (host::runOptions().skipBadRecords && leftOut)
            return host::recordSkipped(described(record, e, at));
        // A stop request ends the run between records, whichever record it came at.
        if (e.number() != host::kUserInterrupt)
            host::recordFailed(described(record, e, at), leftOut);
        std::string where;
        if (record) where = " (record with object id " + std::to_string(record->OID()) + ")";
        throw host::HostError(e.number(), e.source(), e.description() + where);
    }
}

bool RecordToLine::skippable(const host::HostError& e, const Step& at) {
    // The host refuses a record whole, or fails part way through writing it; memory or a stop
    // request end the run whatever the record.
    if (at.kind == Step::Inserting) return dynamic_cast<const host::RecordRefused*>(&e) != nullptr;
    return e.number() != host::err::kOutOfMemory && e.number() != host::kUserInterrupt;
}

host::SkippedRecord RecordToLine::described(const Ref<host::IRow>& record, const host::HostError& e,
                                            const Step& at) const {
    host::SkippedRecord skipped;
    // One line: a reason the description gives on a line of its own follows a colon.
    skipped.reason = e.description();
    for (std::size_t at = skipped.reason.find("\r\n\t"); at != std::string::npos;
         at = skipped.reason.find("\r\n\t", at))
        skipped.reason.replace(at, 3, ": ");
    if (record) skipped.objectId = record->OID();
    std::int32_t field = -1;
    if (at.kind == Step::Copying && at.index < copies_.size()) {
        skipped.field = copies_[at.index].name;
        field = copies_[at.index].from;
    } else if (at.kind == Step::Reading && at.index < sources_.size()) {
        const Source& s = sources_[at.index];
        skipped.field = s.shape ? std::string(kShapeChoice) : s.name;
        field = s.shape ? -1 : s.field;
    }
    if (field >= 0 && record) {
        try {
            const Variant v = record->Value(field);
            skipped.value = v.isNull() ? "null" : v.isEmpty() ? "empty" : v.toText();
        } catch (const host::HostError&) {
            skipped.value = "(cannot be read)";
        }
    }
    return skipped;
}

void RecordToLine::writeRecord(const Ref<host::IRow>& record,
                               const Ref<host::IFeatureBuffer>& buffer,
                               const Ref<host::IFeatureCursor>& insertCursor, Step& at) const {
    for (const Copy& c : copies_) {
        buffer->SetValue(c.to, record->Value(c.from));
        ++at.index;
    }
    at.kind = Step::Reading;

    // The record's own point, taken as a copy: the empty-Z rule may change it, never the input.
    Ref<host::IPoint> shape;
    if (kind_ == InputKind::Points && hasShapeField_) {
        if (auto p = record.As<host::IFeature>()->Shape().As<host::IPoint>())
            shape = std::make_shared<host::Point>(p->X(), p->Y(), p->Z());
        else
            shape = Ref<host::IPoint>::nothingBecause(
                "The record with object id " + std::to_string(record->OID()) +
                " holds no point: its geometry is empty or missing.");
    }

    // Table rules write the coordinate fields with the values as read; point rules with the
    // points' coordinates.
    std::array<Variant, 6> read;
    auto coordinate = [&](int role) -> double {
        at.index = static_cast<std::size_t>(role);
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
                    if (host::Point::isNoZ(shape->Z())) shape->SetZ(0.0);
                    return shape->Z();
            }
        }
        Variant& v = read[static_cast<std::size_t>(role)];
        v = record->Value(s.field);
        return v.toDouble();
    };

    // The coordinates are read in the order X, Y of both ends, then their Z: a failing read
    // names the first bad one.
    host::Point from, to;
    from.SetX(coordinate(FromX));
    from.SetY(coordinate(FromY));
    to.SetX(coordinate(ToX));
    to.SetY(coordinate(ToY));
    from.SetZ(0.0);
    to.SetZ(0.0);
    if (zInUse_) {
        from.SetZ(coordinate(FromZ));
        to.SetZ(coordinate(ToZ));
    }
    at.kind = Step::Computing;
    const double dist2d = host::Polyline(from, to).Length();
    host::Ref<host::IGeometry> line;
    if (lines_) {
        if (!drawn_ || drawn_.use_count() > 1) drawn_ = std::make_shared<host::PartedLine>();
        auto* ahead = dynamic_cast<host::ILineDrawnAhead*>(record.shared().get());
        if (!ahead || !ahead->TakeLineDrawnAhead(from, to, earthLine_))
            lines_->Draw(from, to, earthLine_);
        std::swap(drawn_->parts(), earthLine_.parts);
        line = drawn_;
    } else {
        line = std::make_shared<host::Polyline>(from, to);
    }

    double dist3d = 0.0;
    if (zInUse_) {
        const double dx2 = std::pow(from.X() - to.X(), 2);
        const double dy2 = std::pow(from.Y() - to.Y(), 2);
        const double dz2 = std::pow(from.Z() - to.Z(), 2);
        dist3d = std::sqrt((dx2 + dy2) + dz2);
    }

    auto written = [&](int role, double value) -> Variant {
        return kind_ == InputKind::Table ? read[static_cast<std::size_t>(role)] : Variant(value);
    };
    buffer->SetValue(out_.fromX, written(FromX, from.X()));
    buffer->SetValue(out_.fromY, written(FromY, from.Y()));
    buffer->SetValue(out_.toX, written(ToX, to.X()));
    buffer->SetValue(out_.toY, written(ToY, to.Y()));
    buffer->SetValue(out_.dist2d, dist2d);
    if (zInUse_) {
        buffer->SetValue(out_.fromZ, written(FromZ, from.Z()));
        buffer->SetValue(out_.toZ, written(ToZ, to.Z()));
        buffer->SetValue(out_.dist3d, dist3d);
    }
    if (geodesic_)
        buffer->SetValue(out_.distGeod, geodesic_->Distance(from.X(), from.Y(), to.X(), to.Y()));
    if (out_.distLine >= 0) buffer->SetValue(out_.distLine, earthLine_.length);
    buffer->SetShape(line);
    at.kind = Step::Inserting;
    insertCursor->InsertFeature(buffer);
}

}  // namespace linegen
