/*
 * Stands between the tool and the shapefile writer: a feature class that reads as empty, and
 * buffers that turn host values and geometry into record form. A value or shape is converted as
 * soon as it is set on a buffer, so the insert cursor finds .dbf values and vertices ready for the
 * writer. Class, buffers and cursor each share ownership of one output, which holds the field
 * layout, the counts of format limits and the staged files; those files are closed once the last
 * owner lets go. Field positions seen by the tool go through attributeAt before they index the
 * attribute values.
 */
#include "host/shapefile/shapefile_lines.h"

#include <filesystem>
#include <system_error>
#include <typeinfo>

#include "host/connection_text.h"
#include "host/field_objects.h"
#include "host/gdal/field_values.h"
#include "host/host_error.h"
#include "host/path_workspace.h"
#include "host/shapefile/shapefile_insert_cursor.h"
#include "host/shapefile/shapefile_writer.h"
#include "host/shapefile/staged_shapefile.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

// Negative, so neither can collide with an index into fields(), which starts at 0.
constexpr int kIdentifier = -1, kShape = -2;

// The host's field for a .dbf field, as the host reads the field of a shapefile it opens (a
// 64-bit integer is a double of no decimals).
Ref<IField> hostField(const ShapefileField& field) {
    const DbfField& dbf = field.dbf;
    FieldType type = kFieldString;
    switch (dbf.kind) {
        case DbfField::Kind::Integer:
            // A 64-bit field of width 18 thus shows as a double of precision 18, with the scale
            // the .dbf field gives.
            type = field.int64 ? kFieldDouble : kFieldInteger;
            break;
        case DbfField::Kind::Real:
            type = dbf.float32 ? kFieldSingle : kFieldDouble;
            break;
        case DbfField::Kind::Text:
            break;
        case DbfField::Kind::Date:
            type = kFieldDate;
            break;
    }
    auto out = std::make_shared<host::Field>(dbf.name, type);
    if (type == kFieldString) {
        out->SetLength(dbf.width);
    } else if (type != kFieldDate) {
        out->SetPrecision(dbf.width);
        out->SetScale(dbf.decimals);
    }
    return out;
}

// The order here is a contract with LineOutput::attributeAt: identifier at 0, shape at 1,
// attribute i at i + 2. Adding or moving a field here means changing the mapping there too.
Ref<IFields> fieldList(const std::vector<ShapefileField>& fields,
                       const Ref<ISpatialReference>& spatialReference) {
    auto list = std::make_shared<host::Fields>();
    auto id = std::make_shared<host::Field>("FID", kFieldOID);
    id->SetIsNullable(false);
    list->AddField(id);
    auto def = std::make_shared<GeometryDef>();
    def->SetGeometryType(kGeometryPolyline);
    def->SetSpatialReference(spatialReference);
    auto shape = std::make_shared<host::Field>("Shape", kFieldGeometry);
    shape->SetGeometryDef(def);
    list->AddField(shape);
    for (const ShapefileField& f : fields) list->AddField(hostField(f));
    return list;
}

// What a read cursor of a class that reads as empty gives.
class NoFeatures final : public ICursor, public IFeatureCursor {
public:
    Ref<IRow> NextRow() override { return nullptr; }
    Ref<IFeature> NextFeature() override { return nullptr; }
    Variant InsertFeature(const Ref<IFeatureBuffer>&) override {
        raiseHost(err::kHostFailure, "A read cursor cannot insert features");
    }
    void Flush() override {}
};

class LineClass final : public IFeatureClass, public IDataset, public IGeoDataset {
public:
    explicit LineClass(std::shared_ptr<LineOutput> output) : output_(std::move(output)) {}
    const std::shared_ptr<LineOutput>& output() const { return output_; }

    Ref<IFields> Fields() const override { return output_->hostFields(); }
    std::int32_t FindField(const std::string& name) const override {
        return output_->hostFields()->FindField(name);
    }
    std::string AliasName() const override { return output_->name(); }
    GeometryKind ShapeType() const override { return kGeometryPolyline; }
    // Stays 0 whatever the filter and however many records were inserted, in step with Search,
    // whose cursor ends at its first call.
    std::int32_t FeatureCount(const Ref<IQueryFilter>&) const override { return 0; }
    Ref<IFeatureCursor> Search(const Ref<IQueryFilter>&, bool) override {
        return std::make_shared<NoFeatures>();
    }
    Ref<IFeatureBuffer> CreateFeatureBuffer() override {
        // The buffer carries this output along; the insert cursor compares it with its own to tell
        // whether the buffer belongs to the same shapefile.
        return std::make_shared<LineBuffer>(output_);
    }
    // Each call makes a new cursor, but they all write through the output's one writer, so their
    // records go to the same files.
    Ref<IFeatureCursor> Insert(bool) override { return openShapefileInsertCursor(output_); }

    std::string Name() const override { return output_->name(); }
    Ref<IWorkspace> Workspace() const override {
        // The folder as given, absolute once the files are there.
        std::error_code ec;
        // With an error code, exists gives false instead of throwing, so a path that cannot be
        // examined is kept as given.
        fs::path path = output_->path();
        if (fs::exists(path, ec)) path = fs::absolute(path, ec).lexically_normal();
        return std::make_shared<PathWorkspace>(path.parent_path().string());
    }
    Ref<ISpatialReference> SpatialReference() const override { return output_->spatialReference(); }

private:
    std::shared_ptr<LineOutput> output_;
};

}  // namespace

// Members are initialized in the order the class declares them, and this relies on it: hostFields_
// reads fields_ and the spatialReference argument before that argument is moved away, and context_
// reads staged_ and name_. Reordering the declarations would read members not yet set or an
// emptied argument.
LineOutput::LineOutput(std::shared_ptr<StagedShapefile> staged, std::vector<ShapefileField> fields,
                       bool z, Ref<ISpatialReference> spatialReference, std::string layerName)
    : staged_(std::move(staged)),
      fields_(std::move(fields)),
      hostFields_(fieldList(fields_, spatialReference)),
      z_(z),
      spatialReference_(std::move(spatialReference)),
      name_(std::move(layerName)),
      context_("driver ESRI Shapefile, dataset " + withoutPassword(staged_->chosenPath()) +
               ", layer " + name_) {}

// Runs when the last class, buffer or cursor sharing the output is gone. An exception leaving a
// destructor would end the program, so none gets out.
LineOutput::~LineOutput() {
    try {
        staged_->closed({});
    } catch (...) {
        // Out of memory while telling: the files stay where they are.
    }
}

ShapefileWriter& LineOutput::writer() const { return *staged_->writer(); }

const std::string& LineOutput::path() const { return staged_->chosenPath(); }

int LineOutput::attributeAt(std::int32_t index) const {
    // The identifier, the shape and the .dbf's fields, as the list the tool sees was made.
    const auto count = static_cast<std::int32_t>(fields_.size() + 2);
    if (index < 0 || index >= count) {
        throw HostError(err::kHostInvalidArgument, "Quorvane.Host",
                        "No field at position " + std::to_string(index) + " (the record has " +
                            std::to_string(count) + " fields)");
    }
    // With three attributes count is 5: position 4 gives attribute 2, and position 5 has already
    // failed above.
    return index == 0 ? kIdentifier : index == 1 ? kShape : index - 2;
}

void LineOutput::reportFormatLimits() {
    // One object serves all lookups: the pointer handed back stays valid through the report, but
    // its contents are overwritten by the next lookup.
    FormatLimitCounts::Field facts;
    limits_.report(fs::path(path()).filename().string(), [&](int i) -> FormatLimitCounts::Field* {
        if (i < 0 || static_cast<std::size_t>(i) >= fields_.size()) return nullptr;
        const DbfField& f = fields_[static_cast<std::size_t>(i)].dbf;
        facts = {f.name, f.width, f.decimals};
        return &facts;
    });
}

LineBuffer::LineBuffer(std::shared_ptr<LineOutput> output)
    : output_(std::move(output)), values_(output_->fields().size()) {}

// Gives back what the record will hold, not what was set: the value has been through writeDbfValue
// by then.
Variant LineBuffer::Value(std::int32_t index) const {
    const int at = output_->attributeAt(index);
    if (at == kIdentifier) return Variant::null();  // the store assigns ids as it writes
    if (at == kShape) return Variant();
    const DbfValue& v = values_[static_cast<std::size_t>(at)];
    if (v.null) return Variant::null();
    const ShapefileField& field = output_->fields()[static_cast<std::size_t>(at)];
    switch (field.dbf.kind) {
        case DbfField::Kind::Integer:
            // Given as the integer itself although the host field is a double: a double is exact
            // only up to 2^53, about 16 digits, and these fields can be wider.
            if (field.int64) return Variant(v.integer);
            return Variant(static_cast<std::int32_t>(v.integer));
        case DbfField::Kind::Real:
            if (field.dbf.float32) return Variant(static_cast<float>(v.real));
            return Variant(v.real);
        case DbfField::Kind::Text:
            return Variant(v.text);
        case DbfField::Kind::Date:
            return Variant(Date{oleDate(v.year, v.month, v.day, 0, 0, 0)});
    }
    return Variant::null();
}

void LineBuffer::SetValue(std::int32_t index, const Variant& value) {
    const int at = output_->attributeAt(index);
    if (at == kIdentifier) return;  // the store assigns ids
    if (at == kShape) raiseTypeMismatch("the shape field takes a geometry, not a value");
    const auto i = static_cast<std::size_t>(at);
    // The limit is noted under the attribute index, not the tool's position, since
    // reportFormatLimits looks it up in fields(). If the conversion throws, nothing is noted.
    output_->noteFormatLimit(at, writeDbfValue(output_->fields()[i], value, values_[i]));
}

// Null means no shape was set, while a line without vertices comes back as an empty line.
// Otherwise only the two ends are given: for several parts, the first vertex of the first part and
// the last of the last.
Ref<IGeometry> LineBuffer::Shape() const {
    if (!held_) return nullptr;
    if (!refused_.empty()) {
        return std::make_shared<Point>(line_.vertices[0].x, line_.vertices[0].y, Point::noZ());
    }
    auto line = std::make_shared<Polyline>();
    if (line_.vertices.empty()) return line;
    const auto point = [&](const Vertex& v) {
        // Z is shown only if the vertices were given one and the shapefile stores it.
        return std::make_shared<Point>(v.x, v.y, lineZ_ && output_->z() ? v.z : Point::noZ());
    };
    line->SetFromPoint(point(line_.vertices.front()));
    line->SetToPoint(point(line_.vertices.back()));
    return line;
}

void LineBuffer::SetShape(const Ref<IGeometry>& shape) {
    // The new shape is made whole before it replaces the one held: a failure leaves that.
    if (!shape) {
        line_.clear();
        held_ = false;
        refused_.clear();
        return;
    }
    // The tool's own line first, told by its exact type: a cast's search of the classes would
    // cost more than the rest of the call.
    const IGeometry* held = shape.shared().get();
    // The cast to void gives the address of the whole object, and the exact type match proves that
    // object is a Polyline, which makes the static_cast valid.
    const auto* plain = typeid(*held) == typeid(Polyline)
                            ? static_cast<const Polyline*>(dynamic_cast<const void*>(held))
                            : nullptr;
    if (!plain && typeid(*held) == typeid(PartedLine)) {
        const LineParts& parted =
            static_cast<const PartedLine*>(dynamic_cast<const void*>(held))->parts();
        line_.vertices.assign(parted.vertices.begin(), parted.vertices.end());
        line_.parts.clear();
        // partStarts lists only the parts after the first, so 0 is put in front: {3, 5} becomes
        // {0, 3, 5}. A line of one part leaves parts empty.
        if (!parted.partStarts.empty()) {
            line_.parts.push_back(0);
            line_.parts.insert(line_.parts.end(), parted.partStarts.begin(),
                               parted.partStarts.end());
        }
        held_ = true;
        lineZ_ = true;
        refused_.clear();
        return;
    }
    if (!plain) {
        if (auto point = std::dynamic_pointer_cast<IPoint>(shape.shared())) {
            // Kept to be refused at its insert, as the writer refuses any shape that is no line.
            line_.clear();
            line_.vertices.push_back({point->X(), point->Y(), 0});
            held_ = true;
            // The insert cursor refuses the record with this text. Setting a line or null later
            // clears it, so the buffer can be used again.
            refused_ = "A line shapefile takes no POINT: it is a non-linestring geometry";
            return;
        }
    }
    if (plain && (plain->isEmpty() || plain->isComplete())) {
        line_.clear();
        if (plain->isComplete()) {
            line_.vertices.push_back({plain->from().X(), plain->from().Y(), plain->from().Z()});
            line_.vertices.push_back({plain->to().X(), plain->to().Y(), plain->to().Z()});
        }
        held_ = true;
        lineZ_ = true;
        refused_.clear();
        return;
    }
    if (auto curve = std::dynamic_pointer_cast<ICurve>(shape.shared())) {
        const Ref<IPoint> from = curve->FromPoint();
        const Ref<IPoint> to = curve->ToPoint();
        line_.clear();
        // The 0 only fills the vertex; lineZ_ is false below so that Shape reports no Z rather
        // than a height of 0.
        line_.vertices.push_back({from->X(), from->Y(), 0});
        line_.vertices.push_back({to->X(), to->Y(), 0});
        held_ = true;
        lineZ_ = false;
        refused_.clear();
        return;
    }
    raiseTypeMismatch("the shapefile store takes points and lines only");
}

Ref<IFeatureClass> newLineClass(std::shared_ptr<LineOutput> output) {
    return std::make_shared<LineClass>(std::move(output));
}

std::shared_ptr<LineOutput> lineOutputOf(const Ref<IFeatureClass>& featureClass) {
    // A null class gives a null cast and so no output. The pointer returned shares ownership:
    // holding it puts off the closing of the files.
    const auto* line = dynamic_cast<const LineClass*>(featureClass.shared().get());
    return line ? line->output() : nullptr;
}

}  // namespace host::gdal
