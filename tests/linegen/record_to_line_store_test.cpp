/*
 * Drives RecordToLine from in-memory records into real shapefiles and reads those back to check
 * line geometry, computed distances and coordinates, and copied attributes. Most tests follow one
 * path: fieldList describes the input, createOutput builds a matching shapefile and name map,
 * writeAll pushes the records through the step, and readShapefile opens the result. The output
 * must be released before it is read, which writeAll does on success and a test does itself after
 * a failure. Each output has its own name within the fixture's temporary folder.
 */
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/feature_workspace.h"
#include "host/field_objects.h"
#include "host/fields.h"
#include "host/geometry.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/table.h"
#include "linegen/record_to_line.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

using host::Ref;
using host::Variant;
using linegen::CoordinateChoices;
using linegen::InputKind;
using linegen::RecordToLine;

// An input record made of plain values; a point feature when it has a shape.
class FakeRecord : public host::IFeature {
public:
    FakeRecord(Ref<host::IFields> fields, std::vector<Variant> values, std::int32_t oid,
               Ref<host::IGeometry> shape = nullptr)
        : fields_(std::move(fields)), values_(std::move(values)), oid_(oid), shape_(shape) {}
    // Values are matched to fields by position, so a record's value list must follow its field
    // list, with a placeholder for the shape. A bad index raises a host error instead of reading
    // past the end.
    Variant Value(std::int32_t i) const override {
        if (i < 0 || i >= static_cast<std::int32_t>(values_.size()))
            host::raiseHost(host::err::kHostInvalidArgument, "bad index " + std::to_string(i));
        return values_[static_cast<std::size_t>(i)];
    }
    // Records are input here, so writes to them are ignored.
    void SetValue(std::int32_t, const Variant&) override {}
    Ref<host::IFields> Fields() const override { return fields_; }
    std::int32_t OID() const override { return oid_; }
    Ref<host::IGeometry> Shape() const override { return shape_; }
    void SetShape(const Ref<host::IGeometry>&) override {}

private:
    Ref<host::IFields> fields_;
    std::vector<Variant> values_;
    std::int32_t oid_;
    Ref<host::IGeometry> shape_;
};

// Strings get a length of 20 and doubles 18 and 6; other types get zeros. Fields keep the order of
// the list, which the records' values rely on.
Ref<host::IFields> fieldList(const std::vector<std::pair<std::string, host::FieldType>>& defs) {
    auto fields = std::make_shared<host::Fields>();
    for (const auto& [name, type] : defs) {
        auto f = std::make_shared<host::Field>(name, type, type == host::kFieldString ? 20 : 0,
                                               type == host::kFieldDouble ? 18 : 0,
                                               type == host::kFieldDouble ? 6 : 0);
        fields->AddField(f);
    }
    return fields;
}

// An output line shapefile for the input fields: every attribute copied (names cut to ten
// characters), then the result fields, replacing copied fields of the same name.
struct Output {
    Ref<host::IFeatureClass> fc;
    std::string path;
    // Entries of the form "input name,output name", which let the step find the output field of a
    // shortened name.
    linegen::FieldNameMap map;
};

Output createOutput(const std::string& folder, const std::string& name,
                    const Ref<host::IFields>& in, bool withZ) {
    Output out;
    auto fields = std::make_shared<host::Fields>();
    auto shape = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
    auto def = std::make_shared<host::GeometryDef>();
    def->SetGeometryType(host::kGeometryPolyline);
    // The shape field needs a spatial reference even though these tests have none to give, so an
    // unknown one is set.
    def->SetSpatialReference(std::make_shared<host::UnknownCoordinateSystem>());
    shape->SetGeometryDef(def);
    fields->AddField(shape);
    for (int i = 0; i < in->FieldCount(); ++i) {
        const std::string n = in->Field(i)->Name();
        const std::string upper = host::upperCase(n);
        // The output has its own shape and id, so these input fields are not copied. The test is
        // on the upper-case name, so an ordinary integer field called "fid" is left out as well.
        if (upper == "SHAPE" || upper == "FID" || upper == "OID") continue;
        // A clone is renamed, because changing the input's own field would alter the list the
        // records and the step still use.
        auto copy = host::Clone(in->Field(i)).As<host::IFieldEdit>();
        copy->SetName(n.substr(0, 10));
        // Shapefile attribute names hold ten characters at most: "DescriptionOfWell" is entered as
        // "DescriptionOfWell,Descriptio". Names that already fit are entered too, mapped to
        // themselves.
        out.map.push_back(n + "," + n.substr(0, 10));
        fields->AddField(copy);
    }
    for (const char* n :
         {"Dist_2D", "Dist_3D", "From_X", "From_Y", "From_Z", "To_X", "To_Y", "To_Z"}) {
        // Dist_3D and the two names ending in Z exist only in an output with Z.
        const bool z = std::string(n) == "Dist_3D" || std::string(n).back() == 'Z';
        if (z && !withZ) continue;
        // A copied field found under a result name is removed before the result field is added, so
        // the computed value has a single column to go to.
        if (const int at = fields->FindField(n); at >= 0) fields->DeleteField(fields->Field(at));
        fields->AddField(std::make_shared<host::Field>(n, host::kFieldDouble, 0, 25, 6));
    }
    auto ws = host::gdal::newShapefileWorkspaceFactory()->OpenFromFile(folder, 0);
    out.fc = ws.As<host::IFeatureWorkspace>()->CreateFeatureClass(
        name, fields, nullptr, nullptr, host::kFeatureSimple, "Shape", " ");
    out.path = folder + "/" + name + ".shp";
    return out;
}

// Runs the step over the records and releases everything, as a processor does.
void writeAll(InputKind kind, const Ref<host::IFields>& inFields, Output& out,
              const CoordinateChoices& choices, const std::vector<Ref<host::IRow>>& records) {
    {
        // The inner scope ends the cursor's and the buffer's lives before the feature class is let
        // go below.
        auto cursor = out.fc->Insert(true);
        auto buffer = out.fc->CreateFeatureBuffer();
        const RecordToLine step(kind, inFields, out.fc->Fields(), choices, out.map);
        for (const auto& r : records) step.write(r, buffer, cursor);
    }
    // Drops the caller's reference as well, so that the shapefile is finished before a test opens
    // it. A record that throws skips this line, and the caller must then do it.
    out.fc = nullptr;
}

// The six texts are in the order from X, Y, Z, then to X, Y, Z. Each is a field name, "[Shape]"
// for the point's own coordinate, or "[None]" for no Z.
CoordinateChoices choices(std::array<std::string, 6> text, bool z) { return {text, z}; }

class RecordToLineTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(RecordToLineTest, TableDistancesAndCoordinates) {
    struct Case {
        double x0, y0, z0, x1, y1, z1;
        bool z;
        double dist2d, dist3d;
    };
    // The first case has differences of 3, 4 and 12: the planar length is the root of 9 + 16,
    // which is 5, and the length with Z is the root of 25 + 144, which is 13. In the last case
    // dist3d is not compared, as that output has no such field.
    const std::vector<Case> cases = {
        {0, 0, 0, 3, 4, 12, true, 5, 13},
        {0, 0, 0, 0, 0, 7, true, 0, 7},   // Z plays no part in the planar length
        {2, 2, 5, 2, 2, 5, true, 0, 0},   // equal ends
        {1, 1, 0, 4, 5, 0, false, 5, 0},  // no Z at all
    };
    auto in = fieldList({{"OID", host::kFieldOID},
                         {"SX", host::kFieldDouble},
                         {"SY", host::kFieldDouble},
                         {"SZ", host::kFieldDouble},
                         {"EX", host::kFieldDouble},
                         {"EY", host::kFieldDouble},
                         {"EZ", host::kFieldDouble}});
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case its own shapefile, dist0 to dist3, so no case reads
        // another's output.
        auto out = createOutput(dir.path(), "dist" + std::to_string(n++), in, c.z);
        auto rec = std::make_shared<FakeRecord>(
            in, std::vector<Variant>{1, c.x0, c.y0, c.z0, c.x1, c.y1, c.z1}, 1);
        writeAll(
            InputKind::Table, in, out,
            choices({"SX", "SY", c.z ? "SZ" : "[None]", "EX", "EY", c.z ? "EZ" : "[None]"}, c.z),
            {rec});
        const auto shp = test::readShapefile(out.path);
        ASSERT_EQ(shp.features.size(), 1u);
        const auto& f = shp.features[0];
        EXPECT_DOUBLE_EQ(f.number("Dist_2D"), c.dist2d);
        EXPECT_DOUBLE_EQ(f.number("From_X"), c.x0);
        EXPECT_DOUBLE_EQ(f.number("To_Y"), c.y1);
        EXPECT_DOUBLE_EQ(f.number("SX"), c.x0);
        // The expected line has two coordinates per vertex even when Z is chosen; the heights go
        // to the attributes alone.
        EXPECT_EQ(f.wkt, "LINESTRING (" + test::fmt(c.x0) + " " + test::fmt(c.y0) + "," +
                             test::fmt(c.x1) + " " + test::fmt(c.y1) + ")");
        if (c.z) {
            EXPECT_DOUBLE_EQ(f.number("Dist_3D"), c.dist3d);
            EXPECT_DOUBLE_EQ(f.number("To_Z"), c.z1);
        } else {
            // Without Z the fields must be absent, not present with a zero that could pass for a
            // measured height.
            EXPECT_FALSE(shp.hasField("Dist_3D"));
            EXPECT_FALSE(shp.hasField("From_Z"));
        }
    }
}

TEST_F(RecordToLineTest, IntegerCoordinateFieldKeepsItsValue) {
    auto in = fieldList({{"OID", host::kFieldOID},
                         {"A", host::kFieldInteger},
                         {"B", host::kFieldInteger},
                         {"C", host::kFieldInteger},
                         {"D", host::kFieldInteger}});
    auto out = createOutput(dir.path(), "ints", in, false);
    // From (12, 0) to (15, 4) the differences are 3 and 4, so the length is 5. Integer variants
    // check that the step accepts coordinates that are not doubles.
    auto rec =
        std::make_shared<FakeRecord>(in,
                                     std::vector<Variant>{1, std::int32_t{12}, std::int32_t{0},
                                                          std::int32_t{15}, std::int32_t{4}},
                                     1);
    writeAll(InputKind::Table, in, out, choices({"A", "B", "[None]", "C", "D", "[None]"}, false),
             {rec});
    const auto shp = test::readShapefile(out.path);
    EXPECT_DOUBLE_EQ(shp.features.at(0).number("From_X"), 12);
    EXPECT_DOUBLE_EQ(shp.features.at(0).number("Dist_2D"), 5);
}

TEST_F(RecordToLineTest, EmptyZRuleFiresForAQuietNaNWithClearSignOnly) {
    const double quiet = host::Point::noZ();
    // Negation flips just the sign bit, so this is still a quiet NaN but with other bits than the
    // empty Z.
    const double negQuiet = -quiet;
    // All exponent bits are set and the top fraction bit is clear, which makes a signalling NaN.
    // Since no NaN equals any value, itself included, these cases can be told apart by their bits
    // but not by ==.
    const double signalling = std::bit_cast<double>(std::uint64_t{0x7FF0000000000001});
    struct Case {
        const char* name;
        double z;
        bool fires;
    };
    const std::vector<Case> cases = {{"quiet", quiet, true},
                                     {"negquiet", negQuiet, false},
                                     {"signal", signalling, false},
                                     {"finite", 2.5, false}};
    auto in = fieldList({{"FID", host::kFieldOID},
                         {"Shape", host::kFieldGeometry},
                         {"TX", host::kFieldDouble},
                         {"TY", host::kFieldDouble}});
    for (const Case& c : cases) {
        auto out = createOutput(dir.path(), std::string("z_") + c.name, in, true);
        auto rec = std::make_shared<FakeRecord>(in, std::vector<Variant>{1, Variant(), 3.0, 4.0}, 1,
                                                std::make_shared<host::Point>(0, 0, c.z));
        // Both Z choices are "[Shape]", so both ends take the point's Z. The line runs from (0, 0)
        // to (3, 4) at one height, and the length with Z is 5 whenever that height is a number.
        writeAll(InputKind::Points, in, out,
                 choices({"[Shape]", "[Shape]", "[Shape]", "TX", "TY", "[Shape]"}, true), {rec});
        const auto f = test::readShapefile(out.path).features.at(0);
        if (c.fires) {
            // The empty Z is replaced by 0 at both ends before the distance is worked out, which
            // is why Dist_3D is 5 and not NaN.
            EXPECT_DOUBLE_EQ(f.number("From_Z"), 0) << c.name;
            EXPECT_DOUBLE_EQ(f.number("To_Z"), 0) << c.name;
            EXPECT_DOUBLE_EQ(f.number("Dist_3D"), 5) << c.name;
        } else if (std::isfinite(c.z)) {
            EXPECT_DOUBLE_EQ(f.number("From_Z"), c.z) << c.name;
            EXPECT_DOUBLE_EQ(f.number("Dist_3D"), 5) << c.name;
        } else {
            // A NaN may be read back as an unset value or as some other number; either passes, so
            // the check does not depend on how the shapefile stores it. What must not appear is
            // the 5 that a replaced Z would give.
            EXPECT_FALSE(f.isSetNumber("Dist_3D") && f.number("Dist_3D") == 5)
                << c.name << ": a NaN other than the empty Z is used as it is";
        }
        EXPECT_DOUBLE_EQ(f.number("Dist_2D"), 5) << c.name;
    }
}

TEST_F(RecordToLineTest, PointShapeAndFieldsMix) {
    auto in = fieldList({{"FID", host::kFieldOID},
                         {"Shape", host::kFieldGeometry},
                         {"TX", host::kFieldDouble},
                         {"TY", host::kFieldDouble},
                         {"FROM_X", host::kFieldDouble},
                         {"fid", host::kFieldInteger}});
    auto out = createOutput(dir.path(), "mix", in, false);
    // The start comes from the shape, (10, 20), and the end from the fields, (13, 24). The 99 in
    // FROM_X differs from the computed 10, so a copy made after the computed value would show.
    auto rec = std::make_shared<FakeRecord>(
        in, std::vector<Variant>{7, Variant(), 13.0, 24.0, 99.0, std::int32_t{3}}, 7,
        std::make_shared<host::Point>(10, 20, host::Point::noZ()));
    writeAll(InputKind::Points, in, out,
             choices({"[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"}, false), {rec});
    const auto shp = test::readShapefile(out.path);
    const auto& f = shp.features.at(0);
    EXPECT_EQ(f.wkt, "LINESTRING (10 20,13 24)");
    EXPECT_DOUBLE_EQ(f.number("From_X"), 10) << "the computed value overwrites the copied FROM_X";
    EXPECT_DOUBLE_EQ(f.number("From_Y"), 20);
    EXPECT_DOUBLE_EQ(f.number("Dist_2D"), 5);
}

TEST_F(RecordToLineTest, ShortenedNameIsCopiedThroughTheNameMap) {
    auto in = fieldList({{"OID", host::kFieldOID},
                         {"A", host::kFieldDouble},
                         {"B", host::kFieldDouble},
                         {"DescriptionOfWell", host::kFieldString}});
    auto out = createOutput(dir.path(), "short", in, false);
    auto rec = std::make_shared<FakeRecord>(
        in, std::vector<Variant>{1, 1.0, 2.0, std::string("deep well")}, 1);
    // The coordinates just need to be valid: the line runs from (1, 2) to (2, 1), and the test is
    // about the text field.
    writeAll(InputKind::Table, in, out, choices({"A", "B", "[None]", "B", "A", "[None]"}, false),
             {rec});
    EXPECT_EQ(test::readShapefile(out.path).features.at(0).text("Descriptio"), "deep well");
}

TEST_F(RecordToLineTest, NullCoordinateFailsAtItsRecordAndEarlierRecordsStay) {
    auto in = fieldList({{"OID", host::kFieldOID},
                         {"SX", host::kFieldDouble},
                         {"SY", host::kFieldDouble},
                         {"EX", host::kFieldDouble},
                         {"EY", host::kFieldDouble},
                         {"Note", host::kFieldString}});
    auto out = createOutput(dir.path(), "nulls", in, false);
    std::vector<Ref<host::IRow>> records;
    for (int i = 1; i <= 6; ++i) {
        // The fifth of six records has no start X: four good ones precede it, and one follows to
        // show that the run stops.
        const Variant sx = i == 5 ? Variant::null() : Variant(double(i));
        records.push_back(std::make_shared<FakeRecord>(
            in, std::vector<Variant>{i, sx, 0.0, 1.0, 1.0, Variant::null()}, i));
    }
    try {
        writeAll(InputKind::Table, in, out,
                 choices({"SX", "SY", "[None]", "EX", "EY", "[None]"}, false), records);
        FAIL() << "a null coordinate must fail";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), 94);
        EXPECT_NE(e.description().find("object id 5"), std::string::npos) << e.description();
    }
    // The exception left writeAll before its own release, so the output is let go here; otherwise
    // it would be read while still open.
    out.fc = nullptr;
    const auto shp = test::readShapefile(out.path);
    // Records 1 to 4 stay in the output, the fifth adds no partial line, and the sixth is not
    // reached.
    ASSERT_EQ(shp.features.size(), 4u);
    EXPECT_FALSE(shp.features[0].isSet("Note")) << "a null attribute is copied as null";
}

TEST_F(RecordToLineTest, ShapeChoiceOnATableFailsAtTheFirstRecord) {
    auto in = fieldList(
        {{"OID", host::kFieldOID}, {"EX", host::kFieldDouble}, {"EY", host::kFieldDouble}});
    auto out = createOutput(dir.path(), "tshape", in, false);
    auto rec = std::make_shared<FakeRecord>(in, std::vector<Variant>{1, 1.0, 1.0}, 1);
    // The step is built outside the EXPECT_THROW, so the test also shows that the choice is
    // accepted at construction and refused when a record is written. A table's record has no shape
    // to take the coordinate from.
    const RecordToLine step(InputKind::Table, in, out.fc->Fields(),
                            choices({"[Shape]", "[Shape]", "[None]", "EX", "EY", "[None]"}, false),
                            {});
    auto buffer = out.fc->CreateFeatureBuffer();
    auto cursor = out.fc->Insert(true);
    EXPECT_THROW(step.write(rec, buffer, cursor), host::HostError);
}

}  // namespace

namespace {

TEST_F(RecordToLineTest, TableFieldNamedShapeIsNotWrittenIntoTheGeometry) {
    auto in = fieldList({{"OID", host::kFieldOID},
                         {"Shape", host::kFieldString},
                         {"A", host::kFieldDouble},
                         {"B", host::kFieldDouble}});
    auto out = createOutput(dir.path(), "tshape2", in, false);
    // The text field shares its name with the output's geometry field. Copying by name alone would
    // put "round" into the geometry; the line from (0, 0) to (2, 2) shows that this does not
    // happen.
    auto rec = std::make_shared<FakeRecord>(in, std::vector<Variant>{1, "round", 0.0, 2.0}, 1);
    writeAll(InputKind::Table, in, out, choices({"A", "A", "[None]", "B", "B", "[None]"}, false),
             {rec});
    const auto shp = test::readShapefile(out.path);
    EXPECT_EQ(shp.features.at(0).wkt, "LINESTRING (0 0,2 2)");
}

}  // namespace
