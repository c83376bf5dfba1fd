/*
 * Writes the tool's lines into a QgsFeatureSink instead of a file of its own. The store passes its
 * sink maker through the factory and the workspace to CreateFeatureClass, which translates the
 * fields, calls the maker and puts the sink into a SinkCore. The feature class, its buffers and
 * its cursors share that core, so the sink lives as long as the last of them. A line is checked
 * and converted in the buffer's SetShape and SetValue, then InsertFeature copies it into the sink.
 * Flush must follow the last insert, as it is the call that reports a failed final write.
 */
#include "host/qgis/sink_output_store.h"

#include <qgsfeature.h>
#include <qgsgeometry.h>
#include <qgslinestring.h>
#include <qgsmultilinestring.h>

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <limits>
#include <vector>

#include "host/field_objects.h"
#include "host/field_schema.h"
#include "host/host_error.h"
#include "host/path_workspace.h"
#include "host/qgis/text.h"
#include "host/run_options.h"
#include "host/skipped_records.h"
#include "host/stop_request.h"
#include "host/table.h"
#include "host/write_progress.h"

namespace host::qgis {
namespace {

constexpr const char* kSource = "Quorvane.Host";
// A whole number of up to 20 digits (a 64-bit integer with its sign) is an integer.
constexpr int kMaxWholeNumberDigits = 20;

// The QGIS field a host field becomes, as the driver store makes the same field through OGR:
// integers (booleans of length 1), 64-bit integers for whole doubles of up to 20 digits, reals,
// text, dates and date-times, bytes. Reals and text get no width: QGIS rounds a real to the
// decimals its field declares, and a format may cut a text to its width.
QgsField sinkField(const IField& field) {
    const QString name = qtext(field.Name());
    switch (field.Type()) {
        case kFieldSmallInteger:
            return QgsField(name, QVariant::Int, "integer");
        case kFieldInteger:
            // Booleans arrive as integers and are told apart by their length alone.
            if (field.Length() == kBooleanLength) return QgsField(name, QVariant::Bool, "boolean");
            return QgsField(name, QVariant::Int, "integer");
        case kFieldSingle:
            return QgsField(name, QVariant::Double, "double");
        case kFieldDouble:
            // Precision 12 with scale 0 becomes a 64-bit integer; precision 12 with scale 3 stays
            // a real. So does a precision of 0, because no number of digits is declared then.
            if (field.Precision() > 0 && field.Scale() == 0 &&
                field.Precision() <= kMaxWholeNumberDigits)
                return QgsField(name, QVariant::LongLong, "integer64");
            return QgsField(name, QVariant::Double, "double");
        case kFieldString:
            return QgsField(name, QVariant::String, "string");
        case kFieldDate:
            // Only the length separates a date with a time of day from a plain date.
            if (field.Length() == kDateTimeLength)
                return QgsField(name, QVariant::DateTime, "datetime");
            return QgsField(name, QVariant::Date, "date");
        case kFieldBlob:
            return QgsField(name, QVariant::ByteArray, "binary");
        default:
            break;
    }
    raiseHost(err::kHostInvalidArgument, "The field " + field.Name() +
                                             " has a type no layer of QGIS holds (" +
                                             std::to_string(static_cast<int>(field.Type())) + ")");
}

// The one exit for values a field cannot hold. A null value is spelled out, since it has no text
// to show.
[[noreturn]] void notAsRead(const Variant& value, const QgsField& field, const char* why) {
    throw HostError(err::kTypeMismatch, kSource,
                    "Type mismatch: " + (value.isNull() ? std::string("null") : value.toText()) +
                        " is no value of the " + utf8(field.typeName()) + " field " +
                        utf8(field.name()) + ": " + why);
}

// The value as the field holds it, exactly as read: 13 naming the value and the field when it
// holds no such value.
QVariant sinkValue(const Variant& value, const QgsField& field) {
    // A null that carries the field's type, so the attribute is still recognised as an integer, a
    // text and so on.
    if (value.isNull() || value.isEmpty()) return QVariant(field.type());
    // Guards the conversion of a real to an integer, which would otherwise cut off decimals
    // silently: 2.5 fails, 2.0 passes. NaN and the infinities fail on the first test, before they
    // are compared with the range.
    const auto whole = [&](double lowest, double highest) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || d < lowest || d > highest)
            notAsRead(value, field, "it holds whole numbers of its range only");
    };
    // Only reals can have a fraction, so only they go through whole().
    const bool isReal = std::holds_alternative<double>(value.value()) ||
                        std::holds_alternative<float>(value.value());
    switch (field.type()) {
        case QVariant::Bool:
            // A real must be exactly 0 or 1, while an integer counts as true whenever it is not 0.
            if (isReal) whole(0, 1);
            return QVariant(value.toLongLong() != 0);
        case QVariant::Int:
            if (isReal) whole(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            // Catches integers that are wider than the field: 3000000000 fits 64 bits but not 32,
            // and the cast below would change it to another number without an error.
            if (const std::int64_t n = value.toLongLong();
                n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                notAsRead(value, field, "it holds 32-bit integers only");
            return QVariant(static_cast<int>(value.toLongLong()));
        case QVariant::LongLong:
            if (isReal) whole(-9223372036854775808.0, 9223372036854775807.0);
            return QVariant(static_cast<qlonglong>(value.toLongLong()));
        case QVariant::Double: {
            const double d = value.toDouble();
            // A double holds whole numbers exactly only up to 2^53. 9007199254740993 becomes
            // 9007199254740992, the cast back differs, and the value is refused. The size test has
            // to come first: the largest 64-bit integer rounds up to 2^63, and casting that back
            // is undefined.
            if (const auto* n = std::get_if<std::int64_t>(&value.value());
                n && (std::abs(d) >= 9223372036854775808.0 || static_cast<std::int64_t>(d) != *n))
                notAsRead(value, field, "a real holds this whole number only rounded");
            return QVariant(d);
        }
        case QVariant::String:
            return QVariant(qtext(value.toText()));
        case QVariant::Date:
        case QVariant::DateTime: {
            const auto* date = std::get_if<Date>(&value.value());
            if (!date) notAsRead(value, field, "it holds dates only");
            // Days since 1899-12-30; the time of day is the fraction of the absolute value.
            const double days = std::trunc(date->serial);
            const QDate day = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
            // A date field drops the time of day without an error.
            if (field.type() == QVariant::Date) return QVariant(day);
            const double fraction = std::abs(date->serial - days);
            // Rounded to the nearest millisecond, because a fraction of a day is rarely exact in
            // binary. A fraction that rounds up to a full day moves on to the next date through
            // addMSecs.
            const auto ms = static_cast<qint64>(std::llround(fraction * 86400000.0));
            return QVariant(QDateTime(day, QTime(0, 0)).addMSecs(ms));
        }
        case QVariant::ByteArray: {
            const auto* bytes = std::get_if<std::string>(&value.value());
            if (!bytes) notAsRead(value, field, "it holds bytes only");
            // The length is passed along, so zero bytes within the data are kept.
            return QVariant(QByteArray(bytes->data(), static_cast<int>(bytes->size())));
        }
        default:
            notAsRead(value, field, "QGIS knows no such field");
    }
}

// What the class, its buffers and its cursor share: the sink, its fields and the field list the
// tool sees (the identifier, "Shape", then the attributes).
struct SinkCore {
    std::string name;
    // Owned here, so the sink is destroyed together with the core.
    std::unique_ptr<QgsFeatureSink> sink;
    // In the same order as the attributes in hostFields, which has two more fields in front.
    QgsFields fields;
    Ref<IFields> hostFields;
    bool hasZ = false;
    bool multiLines = false;  // a layer of multi-lines: the run's lines may be cut in parts
    // Counts the lines the sink accepted. It serves as the feature count, as the identifier
    // InsertFeature returns and as the number in the interruption message.
    std::int64_t written = 0;
};

// The buffer the tool fills for each line: one QgsFeature, reused.
class SinkBuffer final : public IFeatureBuffer {
public:
    // The attributes are sized to the field list at once, so SetValue may fill them in any order
    // and those not set stay null.
    explicit SinkBuffer(std::shared_ptr<SinkCore> core)
        : core_(std::move(core)), feature_(core_->fields) {
        feature_.initAttributes(core_->fields.count());
    }

    // Gives back the converted value as text, whatever the type of the field. The identifier and
    // "Shape" read as null.
    Variant Value(std::int32_t index) const override {
        const int attribute = attributeAt(index);
        if (attribute < 0) return Variant::null();
        const QVariant v = feature_.attribute(attribute);
        if (v.isNull()) return Variant::null();
        return Variant(utf8(v.toString()));
    }
    void SetValue(std::int32_t index, const Variant& value) override {
        const int attribute = attributeAt(index);
        if (attribute < 0) return;  // the identifier: the sink numbers its features itself
        // sinkValue throws before the attribute is touched, so a refused value leaves the former
        // one in place. As the buffer is reused, an attribute that is not set again for the next
        // line keeps the value of the line before.
        feature_.setAttribute(attribute, sinkValue(value, core_->fields.at(attribute)));
    }
    Ref<IFields> Fields() const override { return core_->hostFields; }
    Ref<IGeometry> Shape() const override { return shape_; }
    void SetShape(const Ref<IGeometry>& shape) override {
        const auto line = shape.As<IPolyline>();
        if (!line) raiseTypeMismatch("a line layer takes lines only");
        // Tested before the end points are read: a parted line is also a polyline, and the code
        // below would reduce it to a straight line between its two ends.
        if (shape.Is<PartedLine>()) {
            feature_.setGeometry(partedGeometry(shape.As<PartedLine>()->parts()));
            shape_ = shape;
            return;
        }
        const Ref<IPoint> a = line->FromPoint(), b = line->ToPoint();
        // Z is passed only when the layer was created with it, so the geometry's dimensions match
        // the sink's type.
        auto geometry = core_->hasZ
                            ? std::make_unique<QgsLineString>(QVector<double>{a->X(), b->X()},
                                                              QVector<double>{a->Y(), b->Y()},
                                                              QVector<double>{a->Z(), b->Z()})
                            : std::make_unique<QgsLineString>(QVector<double>{a->X(), b->X()},
                                                              QVector<double>{a->Y(), b->Y()});
        // QgsGeometry takes ownership of the released line.
        feature_.setGeometry(QgsGeometry(geometry.release()));
        shape_ = shape;
    }

    const SinkCore* core() const { return core_.get(); }
    QgsFeature& feature() { return feature_; }

private:
    // A line drawn along the earth: one line, or a multi-line of its parts where lines may be
    // cut (the sink's type says which).
    QgsGeometry partedGeometry(const LineParts& parts) const {
        // Builds one line from the vertices first up to, but not including, end. The caller owns
        // the result and passes it straight to a QGIS object that takes it over.
        const auto part = [&](std::size_t first, std::size_t end) {
            QVector<double> x, y, z;
            for (std::size_t i = first; i < end; ++i) {
                x << parts.vertices[i].x;
                y << parts.vertices[i].y;
                z << parts.vertices[i].z;
            }
            return core_->hasZ ? new QgsLineString(x, y, z) : new QgsLineString(x, y);
        };
        // Puts the start of the first part and the end of the last around the listed starts, so
        // neighbouring entries enclose one part. Five vertices with partStarts {3} give {0, 3, 5},
        // which is the parts 0 to 2 and 3 to 4. partStarts must leave out 0, or the first part
        // would be empty.
        std::vector<std::size_t> starts{0};
        for (const std::uint32_t s : parts.partStarts) starts.push_back(s);
        starts.push_back(parts.vertices.size());
        // A layer of single lines gets all vertices as one line, whatever the part starts say.
        if (!core_->multiLines) return QgsGeometry(part(0, parts.vertices.size()));
        auto multi = std::make_unique<QgsMultiLineString>();
        for (std::size_t p = 0; p + 1 < starts.size(); ++p)
            multi->addGeometry(part(starts[p], starts[p + 1]));
        return QgsGeometry(multi.release());
    }

    // The attribute at a field position of the tool's list; -1 for the identifier and "Shape".
    int attributeAt(std::int32_t index) const {
        const std::size_t at =
            checkedIndex(index, static_cast<std::size_t>(core_->hostFields->FieldCount()), "field");
        // The identifier at position 0 gives -2 and "Shape" at position 1 gives -1, so callers
        // test for below zero. Position 2 is attribute 0. The offset relies on the two leading
        // fields CreateFeatureClass puts in front.
        return static_cast<int>(at) - 2;
    }

    std::shared_ptr<SinkCore> core_;
    QgsFeature feature_;
    Ref<IGeometry> shape_;
};

// Feeds filled buffers to the sink. It holds no lines of its own, so cursors of one class add to
// the same sink and the same count.
class SinkInsertCursor final : public IFeatureCursor {
public:
    explicit SinkInsertCursor(std::shared_ptr<SinkCore> core) : core_(std::move(core)) {}
    // An exception that leaves a destructor ends the program, so it is swallowed here, and the
    // result of the flush is not looked at.
    ~SinkInsertCursor() override {
        try {
            core_->sink->flushBuffer();
        } catch (...) {
            // Nobody to tell: Flush() is the call that reports.
        }
    }

    Ref<IFeature> NextFeature() override {
        raiseHost(err::kHostFailure, "An insert cursor delivers no features");
    }

    Variant InsertFeature(const Ref<IFeatureBuffer>& buffer) override {
        if (!buffer) raiseObjectNotSet("feature buffer");
        auto* line = dynamic_cast<SinkBuffer*>(&*buffer);
        // Comparing the cores ties the buffer to this class: one from another class may have other
        // fields, and its attributes would land in the wrong columns.
        if (!line || line->core() != core_.get())
            raiseTypeMismatch("the buffer was not made by this feature class");
        // A request to stop is honoured between records: the sink holds whole ones.
        if (const int signal = stopRequested()) {
            throw HostError(kUserInterrupt, kSource,
                            "Interrupted by " + signalName(signal) + ": the output holds the " +
                                std::to_string(core_->written) + " lines written before");
        }
        // A copy, because addFeature takes a feature it may change, and the tool goes on using the
        // buffer for the next line.
        QgsFeature feature = line->feature();
        if (!core_->sink->addFeature(feature, QgsFeatureSink::FastInsert)) {
            // Nothing of the record is in the sink: a run that leaves bad records out goes on.
            throw RecordRefused(err::kHostFailure, kSource,
                                "The output " + core_->name +
                                    " did not take the line: " + utf8(core_->sink->lastError()));
        }
        // Counted only after the sink accepted the line, so a refused one leaves no gap: the first
        // accepted line returns 1, the next 2.
        noteFeatureWritten(++core_->written);
        return Variant(static_cast<std::int32_t>(core_->written));
    }

    void Flush() override {
        if (!core_->sink->flushBuffer()) {
            raiseHost(err::kHostFailure, "Writing the lines to the output " + core_->name +
                                             " failed: " + utf8(core_->sink->lastError()));
        }
    }

private:
    std::shared_ptr<SinkCore> core_;
};

// The write-only class the tool gets for the new output. It keeps no rows and answers from the
// core, so its count grows as cursors insert.
class SinkFeatureClass final : public IFeatureClass, public IDataset, public IGeoDataset {
public:
    SinkFeatureClass(std::shared_ptr<SinkCore> core, Ref<ISpatialReference> sr)
        : core_(std::move(core)), sr_(std::move(sr)) {}

    Ref<IFields> Fields() const override { return core_->hostFields; }
    std::int32_t FindField(const std::string& name) const override {
        return core_->hostFields->FindField(name);
    }
    std::string AliasName() const override { return core_->name; }
    GeometryKind ShapeType() const override { return kGeometryPolyline; }
    // The filter is ignored: the count is of all lines written so far.
    std::int32_t FeatureCount(const Ref<IQueryFilter>&) const override {
        return static_cast<std::int32_t>(core_->written);
    }
    Ref<IFeatureCursor> Search(const Ref<IQueryFilter>&, bool) override {
        raiseHost(err::kHostFailure, "The output " + core_->name + " is written, never read");
    }
    // The buffer shares this class's core, which is what InsertFeature checks for.
    Ref<IFeatureBuffer> CreateFeatureBuffer() override {
        return std::make_shared<SinkBuffer>(core_);
    }
    Ref<IFeatureCursor> Insert(bool) override { return std::make_shared<SinkInsertCursor>(core_); }

    std::string Name() const override { return core_->name; }
    Ref<IWorkspace> Workspace() const override { return std::make_shared<PathWorkspace>(""); }
    Ref<ISpatialReference> SpatialReference() const override { return sr_; }

private:
    std::shared_ptr<SinkCore> core_;
    Ref<ISpatialReference> sr_;
};

// Makes feature classes from the sink maker. The path is only reported back and plays no part in
// creating the sink.
class SinkWorkspace final : public IWorkspace, public IFeatureWorkspace {
public:
    SinkWorkspace(std::string path, SinkMaker make) : path_(std::move(path)), make_(make) {}

    std::string PathName() const override { return path_; }

    Ref<IFeatureClass> CreateFeatureClass(const std::string& name, const Ref<IFields>& fields,
                                          const Ref<UID>&, const Ref<UID>&, FeatureType,
                                          const std::string& shapeFieldName,
                                          const std::string&) override {
        // A store without a maker can still be asked about names and files; creating output is the
        // point where it has to fail.
        if (!make_) raiseHost(err::kHostFailure, "This output store only checks choices");
        if (!fields) raiseObjectNotSet("fields");
        auto core = std::make_shared<SinkCore>();
        core->name = name;
        Ref<ISpatialReference> sr;
        std::vector<Ref<IField>> attributes;
        for (std::int32_t i = 0; i < fields->FieldCount(); ++i) {
            const Ref<IField> field = fields->Field(i);
            if (field->Type() == kFieldGeometry) {
                if (field->Name() != shapeFieldName && !sr) continue;
                if (const Ref<IGeometryDef> def = field->GeometryDef()) {
                    sr = def->SpatialReference();
                    core->hasZ = def->HasZ();
                }
                continue;
            }
            // Left out because leadingFields supplies the identifier; taking it over as well would
            // shift the attributes.
            if (field->Type() == kFieldOID) continue;
            // The two lists grow in step, so an attribute has the same position in both. A field
            // type that sinkField refuses ends the creation before a sink exists.
            core->fields.append(sinkField(*field));
            attributes.push_back(field);
        }
        // From here on sr is never null, which the next lines and the finished class rely on.
        if (!sr) sr = std::make_shared<UnknownCoordinateSystem>();
        QgsCoordinateReferenceSystem crs;
        // Without a WKT the reference system stays invalid, and the maker receives it that way.
        if (!sr->Wkt().empty()) crs = QgsCoordinateReferenceSystem::fromWkt(qtext(sr->Wkt()));
        // The identifier and "Shape" go first and the attributes follow; attributeAt subtracts
        // exactly these two.
        std::vector<Ref<IField>> list =
            leadingFields(ClassKind::FeatureClass, "FID", kGeometryPolyline, sr);
        list.insert(list.end(), attributes.begin(), attributes.end());
        core->hostFields = std::make_shared<FixedFields>(std::move(list));
        // Lines cut at the antimeridian make a layer of multi-lines, each line one of them.
        const auto& lines = runOptions().lines;
        // Settled before the sink is made, since its geometry type is fixed from then on and
        // partedGeometry must build to match it.
        core->multiLines = lines && lines->MayPart();
        const QgsWkbTypes::Type type =
            core->multiLines ? QgsWkbTypes::MultiLineString : QgsWkbTypes::LineString;
        // The core takes ownership of the sink the maker returns. With Z a line layer is asked for
        // as LineStringZ.
        core->sink.reset(make_(core->fields, core->hasZ ? QgsWkbTypes::addZ(type) : type, crs));
        if (!core->sink) raiseHost(err::kHostFailure, "QGIS could not create the output " + name);
        return std::make_shared<SinkFeatureClass>(std::move(core), std::move(sr));
    }

private:
    std::string path_;
    SinkMaker make_;
};

class SinkWorkspaceFactory final : public IWorkspaceFactory {
public:
    explicit SinkWorkspaceFactory(SinkMaker make) : make_(std::move(make)) {}
    // Opens nothing: the sink comes into being only in CreateFeatureClass.
    Ref<IWorkspace> OpenFromFile(const std::string& path, std::int32_t) override {
        return std::make_shared<SinkWorkspace>(path, make_);
    }

private:
    SinkMaker make_;
};

// Answers the questions of an output store for something that has no files: nothing exists
// beforehand, so there is nothing to ask about or replace.
class SinkOutputStore final : public IOutputStore {
public:
    explicit SinkOutputStore(SinkMaker make) : make_(std::move(make)) {}

    std::string Kind() const override { return "layer"; }
    std::string Extension() const override { return ""; }
    FieldNaming FieldNames() const override { return {}; }
    Ref<IWorkspaceFactory> WorkspaceFactory() const override {
        return std::make_shared<SinkWorkspaceFactory>(make_);
    }
    // The sink is new: nothing of it exists, nothing is replaced.
    std::vector<std::string> ExistingFiles(const std::string&) const override { return {}; }
    bool HoldsOutput(const std::string&) const override { return false; }
    std::string ReplaceQuestion() const override { return ""; }
    void Replace(const std::string&, const std::vector<std::string>&,
                 IFileSystemObject&) const override {}
    bool IsOutputFile(const std::string&, const std::string&) const override { return false; }
    // ProjectMap::AddLayer asks for this source before it opens a layer, so adding such an output
    // through the map stops here with the project unchanged.
    OutputLayerSource LayerSource(const IDataset& created) const override {
        raiseHost(err::kHostInvalidArgument,
                  "The output " + created.Name() + " is a sink that its host adds itself");
    }
    // Reports the problem in the result instead of throwing, so the caller still gets the chosen
    // path.
    WrittenOutput ReadBack(const std::string& chosenPath) const override {
        WrittenOutput out;
        out.path = chosenPath;
        out.problem = "a sink is not read back";
        return out;
    }

private:
    SinkMaker make_;
};

}  // namespace

// The maker is copied down to each workspace and is called once for each feature class created. An
// empty one gives a store that can only check choices.
std::shared_ptr<const IOutputStore> newSinkOutputStore(SinkMaker make) {
    return std::make_shared<SinkOutputStore>(std::move(make));
}

}  // namespace host::qgis
