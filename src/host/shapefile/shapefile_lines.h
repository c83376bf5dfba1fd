#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fields.h"
#include "host/rows.h"
#include "host/shapefile/dbf_record.h"
#include "host/shapefile/format_limits.h"
#include "host/table.h"
#include "host/workspace.h"

namespace host::gdal {

class ShapefileWriter;
class StagedShapefile;

// A line shapefile the store creates and our own writer writes: what its class, buffers and
// insert cursor share. When the last of them goes, the files are completed and put in place if
// that has not happened.
class LineOutput {
public:
    // `staged` holds the writer; `fields` are the .dbf's fields as the driver would make them.
    LineOutput(std::shared_ptr<StagedShapefile> staged, std::vector<ShapefileField> fields, bool z,
               Ref<ISpatialReference> spatialReference, std::string layerName);
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    StagedShapefile& staged() const { return *staged_; }
    ShapefileWriter& writer() const;
    const std::vector<ShapefileField>& fields() const { return fields_; }
    // The field list the tool sees: "FID", "Shape", then the attributes.
    const Ref<IFields>& hostFields() const { return hostFields_; }
    // The attribute at a field position: its index in fields(), -1 for the identifier, -2 for
    // the shape. Host error (invalid argument) naming the position when the list has none.
    int attributeAt(std::int32_t index) const;
    bool z() const { return z_; }
    // The chosen .shp, as the store reports it.
    const std::string& path() const;
    const std::string& name() const { return name_; }
    // "driver ESRI Shapefile, dataset P, layer L", for error messages.
    const std::string& context() const { return context_; }
    const Ref<ISpatialReference>& spatialReference() const { return spatialReference_; }

    void noteFormatLimit(int field, FormatLimit limit) { limits_.note(field, limit); }
    // Tells what the format limits changed since the last report (FormatLimitCounts::report).
    void reportFormatLimits();

private:
    std::shared_ptr<StagedShapefile> staged_;
    std::vector<ShapefileField> fields_;
    Ref<IFields> hostFields_;
    bool z_;
    Ref<ISpatialReference> spatialReference_;
    std::string name_;
    std::string context_;
    FormatLimitCounts limits_;
};

// A feature buffer of a line output: the values as the .dbf takes them, once the store's value
// rules have checked them, and the line.
class LineBuffer final : public IFeatureBuffer {
public:
    explicit LineBuffer(std::shared_ptr<LineOutput> output);

    Variant Value(std::int32_t index) const override;
    void SetValue(std::int32_t index, const Variant& value) override;
    Ref<IFields> Fields() const override { return output_->hostFields(); }
    Ref<IGeometry> Shape() const override;
    void SetShape(const Ref<IGeometry>& shape) override;

    const std::shared_ptr<LineOutput>& output() const { return output_; }
    // The values and the line as they go to the writer; a line of several parts is set here.
    std::vector<DbfValue>& values() { return values_; }
    LineShape& line() { return line_; }
    // Why the shape the buffer holds cannot be written to a line shapefile; empty when it can.
    const std::string& refusedShape() const { return refused_; }

private:
    std::shared_ptr<LineOutput> output_;
    std::vector<DbfValue> values_;
    LineShape line_;
    bool held_ = false;   // a shape was set: a line, or the point refused
    bool lineZ_ = false;  // the line's vertices carry the Z they were given
    std::string refused_;
};

// The class of a line output. It reads as empty: what is written is read from the files once
// they are in place.
Ref<IFeatureClass> newLineClass(std::shared_ptr<LineOutput> output);

// The output of a class newLineClass made; nothing for any other class.
std::shared_ptr<LineOutput> lineOutputOf(const Ref<IFeatureClass>& featureClass);

// The class a layer reads: a line output's files in place, opened as any shapefile is; any other
// class as it is.
Ref<IFeatureClass> readableClass(const Ref<IFeatureClass>& featureClass);

}  // namespace host::gdal
