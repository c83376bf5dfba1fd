#pragma once
#include <ogr_feature.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/earth_lines.h"
#include "host/gdal/class_core.h"
#include "host/records.h"
#include "host/rows.h"

namespace host::gdal {

class GdalMessages;
class TextRecoder;

// The attribute values of a record, read once by OGR field index, with the words GDAL gave while
// reading each (which fail the record's read of that field).
struct ReadValues {
    std::vector<Variant> values;
    std::vector<std::pair<int, std::string>> warnings;
    // Values the host could not read as the source holds them: why, by OGR field index.
    std::vector<std::pair<int, std::string>> refused;
    bool filled = false;
    // The feature's shape when it is a point, or no shape at all, read with the values: a point
    // run takes it from here, without going to the feature's geometry again.
    enum class Shape { Unread, None, Point } shape = Shape::Unread;
    double x = 0, y = 0, z = 0;
    // The record's line when it was drawn ahead, and the ends it was drawn from (From X, Y, Z,
    // To X, Y, Z).
    EarthLine line;
    bool lineDrawn = false;
    double lineEnds[6] = {};

    // Exchanges the values with `other`'s member by member, each keeping the other's storage for
    // reuse: a record's values change hands this way several times on their way to the run.
    void swap(ReadValues& other) noexcept {
        values.swap(other.values);
        warnings.swap(other.warnings);
        refused.swap(other.refused);
        std::swap(filled, other.filled);
        std::swap(shape, other.shape);
        std::swap(x, other.x);
        std::swap(y, other.y);
        std::swap(z, other.z);
        line.parts.vertices.swap(other.line.parts.vertices);
        line.parts.partStarts.swap(other.line.parts.partStarts);
        std::swap(line.length, other.line.length);
        std::swap(lineDrawn, other.lineDrawn);
        std::swap(lineEnds, other.lineEnds);
    }
};

// Reads every attribute of a feature into `values`, reusing its storage, as readAttribute reads
// each; what GDAL says meanwhile is heard by `messages`, the scope the caller holds around it.
// Fields of the plain types (integers, reals, text) are read straight from the field's storage,
// their types looked up once for the features of one definition. With `encoding` (see
// SharedDataset::textEncoding) text is read from it into UTF-8, and a value that is no text of it
// is refused.
class ValueReader {
public:
    explicit ValueReader(const std::string& encoding = "");
    ~ValueReader();
    void read(const OGRFeature& feature, const GdalMessages& messages, ReadValues& values);

private:
    enum class Kind { Int16, Int32, Int64, Float, Double, Text, Other };
    void learn(const OGRFeatureDefn* defn);
    // Reads the text of field `i` into UTF-8, or notes why it cannot be.
    void recode(int i, Variant& value, ReadValues& values);

    const OGRFeatureDefn* defn_ = nullptr;
    std::vector<Kind> kinds_;
    std::unique_ptr<TextRecoder> recoder_;
    std::vector<std::string> names_;  // the fields' names in UTF-8, with a recoder
};

// A row or feature over one OGRFeature, read through the field list of its class. A record our
// own reader read comes as its id and values only; its feature is made from them where one is
// needed (a value set, or read again after that).
class RecordBase : public RecordOver<ClassCore, RecordBase>, public ILineDrawnAhead {
public:
    RecordBase(std::shared_ptr<ClassCore> core, OGRFeatureUniquePtr feature);
    RecordBase(std::shared_ptr<ClassCore> core, std::int64_t id);

    bool TakeLineDrawnAhead(const Point& from, const Point& to, EarthLine& line) override;

    void SetValue(std::int32_t index, const Variant& value) override;

    OGRFeature& feature() const {
        if (!feature_) makeFeature();
        return *feature_;
    }
    // Recycling cursors refill one record with the next feature.
    void refill(OGRFeatureUniquePtr feature) {
        feature_ = std::move(feature);
        read_.filled = false;
        read_.shape = ReadValues::Shape::Unread;
        read_.lineDrawn = false;
    }
    // The same with its values read ahead. The feature and the values this record held go back
    // in their place, so that the reader that made them frees or reuses them.
    void refill(OGRFeatureUniquePtr& feature, ReadValues& values) {
        std::swap(feature_, feature);
        read_.swap(values);
    }
    // The same for a record given by its id.
    void refill(std::int64_t id, ReadValues& values) {
        feature_.reset();
        id_ = id;
        read_.swap(values);
    }
    // Takes the values read with the feature the record was made with.
    void adoptValues(ReadValues& values) { read_.swap(values); }

protected:
    // A feature's shape (see FeatureOver).
    Ref<IGeometry> shape() const;
    void setShape(const Ref<IGeometry>& shape);
    const ReadValues& read() const { return read_; }
    // The feature's geometry changed: the shape read with it no longer tells it.
    void shapeChanged() { read_.shape = ReadValues::Shape::Unread; }

private:
    friend class RecordOver<ClassCore, RecordBase>;
    std::int64_t featureId() const { return feature_ ? feature_->GetFID() : id_; }
    bool idIsNull() const { return featureId() == OGRNullFID; }
    // The feature of a record given by its id: its values as read.
    void makeFeature() const;
    Variant attributeValue(const FieldSlot& slot, std::int32_t index) const;

    mutable OGRFeatureUniquePtr feature_;  // none for a record given by its id, until needed
    std::int64_t id_ = OGRNullFID;         // of a record given by it
    ReadValues read_;                      // the feature's values as read, while it is unchanged
};

using OgrRow = RowOver<RecordBase>;

// A feature read from a class, or a feature buffer to insert into it.
using OgrFeature = FeatureOver<RecordBase>;

// The buffer as one of ours, or nothing when it is another kind of object. Told by its exact
// type (the class is final), which is cheaper per record than a cast's search of the classes.
OgrFeature* ownFeature(const Ref<IFeatureBuffer>& buffer);

}  // namespace host::gdal
