#include "host/shapefile_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/fields.h"
#include "host/gdal/map_builder.h"
#include "host/geometry.h"
#include "support/gdal_fixture.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Ref;
using host::Variant;

Ref<host::ISpatialReference> wgs84() {
    // Taken from a layer, as the tool takes a point layer's spatial reference.
    host::gdal::MapBuilder builder;
    test::VectorFixture fx;
    fx.geometry = wkbPoint;
    fx.epsg = 4326;
    auto layer = builder.addLayer(test::createFixture("Memory", "", fx), 0);
    return layer.As<host::IGeoDataset>()->SpatialReference();
}

Ref<host::IField> field(const std::string& name, host::FieldType type, int length = 0,
                        int precision = 0, int scale = 0) {
    return std::make_shared<host::Field>(name, type, length, precision, scale);
}

Ref<host::IField> shapeField(const Ref<host::ISpatialReference>& sr) {
    auto def = std::make_shared<host::GeometryDef>();
    def->SetGeometryType(host::kGeometryPolyline);
    def->SetSpatialReference(sr);
    auto shape = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
    shape->SetGeometryDef(def);
    return shape;
}

Ref<host::IFields> fieldList(const std::vector<Ref<host::IField>>& fields) {
    auto list = std::make_shared<host::Fields>();
    for (const auto& f : fields) list->AddField(f);
    return list;
}

Ref<host::IFeatureClass> create(const std::string& folder, const std::string& name,
                                const Ref<host::IFields>& fields) {
    auto workspace = host::NewShapefileWorkspaceFactory()->OpenFromFile(folder, 0);
    return workspace.As<host::IFeatureWorkspace>()->CreateFeatureClass(
        name, fields, nullptr, nullptr, host::kFeatureSimple, "Shape", " ");
}

Ref<host::IPolyline> line(double x1, double y1, double x2, double y2) {
    auto l = std::make_shared<host::Polyline>();
    l->SetFromPoint(std::make_shared<host::Point>(x1, y1, 9));
    l->SetToPoint(std::make_shared<host::Point>(x2, y2, 9));
    return l;
}

TEST(ShapefileStore, WritesTheSchemaValuesAndShapesGdalReadsBack) {
    test::TempDir dir;
    auto fc = create(dir.path(), "Lines.SHP",
                     fieldList({
                         field("FID", host::kFieldOID),
                         shapeField(wgs84()),
                         field("Code", host::kFieldSmallInteger),
                         field("Count", host::kFieldInteger),
                         field("Ratio", host::kFieldSingle),
                         field("Amount", host::kFieldDouble, 0, 12, 3),
                         field("Name", host::kFieldString, 30),
                         field("Note", host::kFieldString),
                         field("Long", host::kFieldString, 300),
                         field("Day", host::kFieldDate),
                         field("Dist_2D", host::kFieldDouble, 0, 25, 9),
                         field("From_X", host::kFieldDouble, 0, 25, 6),
                     }));

    // The class shows the fields as the tool will look them up.
    auto fields = fc->Fields();
    ASSERT_EQ(fields->FieldCount(), 12);
    EXPECT_EQ(fields->Field(0)->Name(), "FID");
    EXPECT_EQ(fields->Field(0)->Type(), host::kFieldOID);
    EXPECT_EQ(fields->Field(1)->Type(), host::kFieldGeometry);
    EXPECT_EQ(fc->FindField("dist_2d"), 10);
    EXPECT_EQ(fc->ShapeType(), host::kGeometryPolyline);
    EXPECT_EQ(fc.As<host::IDataset>()->Name(), "Lines");

    auto cursor = fc->Insert(true);
    auto buffer = fc->CreateFeatureBuffer();
    buffer->SetValue(0, Variant(std::int32_t{77}));  // the store assigns ids
    buffer->SetValue(fc->FindField("Code"), Variant(std::int16_t{7}));
    buffer->SetValue(fc->FindField("Count"), Variant("42"));
    buffer->SetValue(fc->FindField("Ratio"), Variant(0.5f));
    buffer->SetValue(fc->FindField("Amount"), Variant(2.5));
    buffer->SetValue(fc->FindField("Name"), Variant("Ålesund"));
    buffer->SetValue(fc->FindField("Note"), Variant::null());
    buffer->SetValue(fc->FindField("Long"), Variant(std::string(300, 'x')));
    buffer->SetValue(fc->FindField("Day"), Variant(host::Date{43832}));
    buffer->SetValue(fc->FindField("Dist_2D"), Variant(5.0));
    buffer->SetValue(fc->FindField("From_X"), Variant(std::int32_t{12}));
    buffer->SetShape(line(0, 0, 3, 4));
    EXPECT_EQ(cursor->InsertFeature(buffer), Variant(std::int32_t{0}));
    // The same buffer again: what is not written keeps the earlier record's value.
    buffer->SetValue(fc->FindField("Count"), Variant(2.6));
    buffer->SetValue(fc->FindField("Note"), Variant("second"));
    buffer->SetShape(line(1, 1, 2, 2));
    EXPECT_EQ(cursor->InsertFeature(buffer), Variant(std::int32_t{1}));

    cursor->Flush();
    EXPECT_EQ(test::readShapefile(dir.file("Lines.shp")).features.size(), 2u);
    cursor = nullptr;
    buffer = nullptr;
    fc = nullptr;

    const test::LayerInfo out = test::readShapefile(dir.file("Lines.shp"));
    EXPECT_EQ(out.geometryType, "Line String");
    const std::vector<test::FieldInfo> expected = {
        {"Code", "Integer", 5, 0},  {"Count", "Integer", 9, 0}, {"Ratio", "Real", 13, 6},
        {"Amount", "Real", 12, 3},  {"Name", "String", 30, 0},  {"Note", "String", 50, 0},
        {"Long", "String", 254, 0}, {"Day", "Date", 10, 0},     {"Dist_2D", "Real", 25, 9},
        {"From_X", "Real", 25, 6},
    };
    ASSERT_EQ(out.fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(out.fields[i].name, expected[i].name);
        EXPECT_EQ(out.fields[i].type, expected[i].type);
        EXPECT_EQ(out.fields[i].width, expected[i].width);
        EXPECT_EQ(out.fields[i].precision, expected[i].precision);
    }
    EXPECT_TRUE(out.hasPrj);
    EXPECT_NE(out.srsWkt.find("WGS 84"), std::string::npos);

    ASSERT_EQ(out.features.size(), 2u);
    const test::FeatureInfo& a = out.features[0];
    EXPECT_EQ(a.wkt, "LINESTRING (0 0,3 4)");
    EXPECT_EQ(a.number("Code"), 7);
    EXPECT_EQ(a.number("Count"), 42);
    EXPECT_EQ(a.number("Ratio"), 0.5);
    EXPECT_EQ(a.number("Amount"), 2.5);
    EXPECT_EQ(a.text("Name"), "Ålesund");
    EXPECT_FALSE(a.isSet("Note"));
    EXPECT_EQ(a.text("Long"), std::string(254, 'x'));
    EXPECT_EQ(a.text("Day"), "2020/01/02");
    EXPECT_EQ(a.number("Dist_2D"), 5);
    EXPECT_EQ(a.number("From_X"), 12);
    const test::FeatureInfo& b = out.features[1];
    EXPECT_EQ(b.wkt, "LINESTRING (1 1,2 2)");
    EXPECT_EQ(b.number("Count"), 3);
    EXPECT_EQ(b.text("Note"), "second");
    EXPECT_EQ(b.text("Name"), "Ålesund");
    EXPECT_EQ(b.number("Dist_2D"), 5);
}

TEST(ShapefileStore, WritesAPrjExactlyForAKnownCoordinateSystem) {
    struct Case {
        const char* name;
        Ref<host::ISpatialReference> sr;
        bool prj;
    };
    const Case cases[] = {
        {"known", wgs84(), true},
        {"unknown", std::make_shared<host::UnknownCoordinateSystem>(), false},
        {"none", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        create(dir.path(), c.name, fieldList({shapeField(c.sr)}));
        const test::LayerInfo out = test::readShapefile(dir.file(std::string(c.name) + ".shp"));
        EXPECT_EQ(out.hasPrj, c.prj);
        EXPECT_EQ(out.srsWkt.empty(), !c.prj);
    }
}

// Every file of a folder: contents and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& dir) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::error_code ec;  // a dangling link has no time
        files[entry.path().filename().string()] = {bytes.str(), entry.last_write_time(ec)};
    }
    return files;
}

TEST(ShapefileStore, RefusesABaseNameInUseAndTouchesNothing) {
    // Any file of the shapefile counts: a stale .prj or .cpg would be taken into the new one.
    // "link" is a dangling symbolic link out.cpg, which must not be written through.
    for (const char* existing :
         {"out.shp", "out.shx", "out.dbf", "out.DBF", "out.prj", "out.cpg", "out.QIX", "link"}) {
        for (const char* requested : {"out.shp", "out"}) {
            SCOPED_TRACE(std::string(existing) + " / " + requested);
            test::TempDir dir;
            if (std::string(existing) == "link") {
                fs::create_symlink(dir.file("victim.txt"), dir.file("out.cpg"));
                existing = "out.cpg";
            } else {
                test::writeFile(dir.file(existing), std::string("keep ") + existing);
                fs::last_write_time(dir.file(existing),
                                    fs::file_time_type::clock::now() - std::chrono::hours(48));
            }
            const auto before = snapshot(dir.path());
            try {
                create(dir.path(), requested, fieldList({shapeField(nullptr)}));
                ADD_FAILURE() << "created over " << existing;
            } catch (const host::HostError& e) {
                EXPECT_EQ(e.number(), host::err::kHostFileExists);
                EXPECT_NE(e.description().find(existing), std::string::npos) << e.description();
            }
            EXPECT_EQ(snapshot(dir.path()), before);
            EXPECT_FALSE(fs::exists(dir.file("victim.txt")));
        }
    }
}

TEST(ShapefileStore, ReportsFailuresWithTheirNumbersAndGdalsWords) {
    struct Context {
        std::string folder;
        Ref<host::IFeatureClass> fc;
        Ref<host::IFeatureBuffer> buffer;
    };
    struct Case {
        const char* name;
        std::function<void(Context&)> act;
        std::int32_t number;
        std::vector<std::string> words;  // in the description
    };
    const Case cases[] = {
        {"write at -1",
         [](Context& c) { c.buffer->SetValue(-1, Variant(1.0)); },
         host::err::kHostInvalidArgument,
         {"-1"}},
        {"read past the end",
         [](Context& c) { c.buffer->Value(4); },
         host::err::kHostInvalidArgument,
         {"4"}},
        {"text that is no number",
         [](Context& c) { c.buffer->SetValue(c.fc->FindField("D"), Variant("abc")); },
         host::err::kTypeMismatch,
         {}},
        {"a value into the shape field",
         [](Context& c) { c.buffer->SetValue(1, Variant(1.0)); },
         host::err::kTypeMismatch,
         {}},
        {"integer overflow",
         [](Context& c) { c.buffer->SetValue(c.fc->FindField("N"), Variant(3e10)); },
         host::err::kOverflow,
         {}},
        {"a point into a line shapefile",
         [](Context& c) {
             c.buffer->SetShape(std::make_shared<host::Point>(1, 2, 3));
             c.fc->Insert(true)->InsertFeature(c.buffer);
         },
         host::err::kHostFailure,
         {"non-linestring", "ESRI Shapefile", "layer f"}},
        {"a blob field",
         [](Context& c) {
             create(c.folder, "blob",
                    fieldList({shapeField(nullptr), field("B", host::kFieldBlob)}));
         },
         host::err::kHostInvalidArgument,
         {"field B", "BLOB"}},
        {"a folder that is a file",
         [](Context& c) {
             host::NewShapefileWorkspaceFactory()->OpenFromFile(c.folder + "/f.shp", 0);
         },
         host::err::kHostFailure,
         {"f.shp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Context ctx{dir.path(), nullptr, nullptr};
        ctx.fc = create(dir.path(), "f",
                        fieldList({shapeField(nullptr), field("N", host::kFieldInteger),
                                   field("D", host::kFieldDouble)}));
        ctx.buffer = ctx.fc->CreateFeatureBuffer();
        try {
            c.act(ctx);
            ADD_FAILURE() << "no failure";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), c.number) << e.description();
            for (const auto& w : c.words) {
                EXPECT_NE(e.description().find(w), std::string::npos) << e.description();
            }
        }
    }
}

}  // namespace
