/*
 * Writes line shapefiles through the host's workspace, feature class, buffer and insert cursor,
 * then reads them back with GDAL and, for numbered records, with pyshp as well. The store builds
 * its files in a private folder and puts them under the chosen name when the cursor is flushed or
 * when cursor and class are released, so a test does one or the other before it reads. Refusals
 * arrive as HostError, whose number and words are compared. The last two tests leave the store
 * aside: one damages copies of a finished shapefile to try the check on its files, the other
 * compares predicted record sizes with files GDAL wrote.
 */
#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/feature_workspace.h"
#include "host/field_objects.h"
#include "host/fields.h"
#include "host/gdal/map_builder.h"
#include "host/gdal/records.h"
#include "host/geometry.h"
#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/shapefile_lines.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/shapefile/shapefile_parts.h"
#include "host/stop_request.h"
#include "host/table.h"
#include "host/workspace.h"
#include "support/gdal_fixture.h"
#include "support/pyshp_reader.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Ref;
using host::Variant;

// The reference returned outlives both the builder and the layer it was taken from, which end with
// this function.
Ref<host::ISpatialReference> wgs84() {
    // Taken from a layer, as the tool takes a point layer's spatial reference.
    host::gdal::MapBuilder builder;
    test::VectorFixture fx;
    fx.geometry = wkbPoint;
    fx.epsg = 4326;
    auto layer = builder.addLayer(test::createFixture("Memory", "", fx), 0);
    return layer.As<host::IGeoDataset>()->SpatialReference();
}

// A length, precision or scale of 0 leaves the size to the store: a string of length 0 comes out
// 50 wide, an integer 9 wide.
Ref<host::IField> field(const std::string& name, host::FieldType type, int length = 0,
                        int precision = 0, int scale = 0) {
    return std::make_shared<host::Field>(name, type, length, precision, scale);
}

// The spatial reference may be null, which gives a shapefile without a .prj; most tests here use
// that.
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

// The workspace is let go on return, so the class has to work without the caller holding it. The
// name may come with or without its extension, in either case. A caller that drops the result at
// once still gets a complete shapefile with no records.
Ref<host::IFeatureClass> create(const std::string& folder, const std::string& name,
                                const Ref<host::IFields>& fields) {
    auto workspace = host::gdal::newShapefileWorkspaceFactory()->OpenFromFile(folder, 0);
    return workspace.As<host::IFeatureWorkspace>()->CreateFeatureClass(
        name, fields, nullptr, nullptr, host::kFeatureSimple, "Shape", " ");
}

// Both ends carry a height of 9 that must not reach the file: the first line is read back as
// "LINESTRING (0 0,3 4)".
Ref<host::IPolyline> line(double x1, double y1, double x2, double y2) {
    auto l = std::make_shared<host::Polyline>();
    l->SetFromPoint(std::make_shared<host::Point>(x1, y1, 9));
    l->SetToPoint(std::make_shared<host::Point>(x2, y2, 9));
    return l;
}

// Sends one buffer through the cursor twice, with values of types other than the fields' own, and
// compares schema, values and shapes with what GDAL reads from the finished files.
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
    // Positions count the id and the shape, so Dist_2D, the ninth attribute, is at 2 + 8 = 10; the
    // case of the name does not matter.
    EXPECT_EQ(fc->FindField("dist_2d"), 10);
    EXPECT_EQ(fc->ShapeType(), host::kGeometryPolyline);
    EXPECT_EQ(fc.As<host::IDataset>()->Name(), "Lines");

    auto cursor = fc->Insert(true);
    auto buffer = fc->CreateFeatureBuffer();
    buffer->SetValue(0, Variant(std::int32_t{77}));  // the store assigns ids
    buffer->SetValue(fc->FindField("Code"), Variant(std::int16_t{7}));
    // Text that reads as a number is converted for a numeric field; text that does not is a type
    // mismatch, as a later test shows.
    buffer->SetValue(fc->FindField("Count"), Variant("42"));
    buffer->SetValue(fc->FindField("Ratio"), Variant(0.5f));
    buffer->SetValue(fc->FindField("Amount"), Variant(2.5));
    buffer->SetValue(fc->FindField("Name"), Variant("Ålesund"));
    buffer->SetValue(fc->FindField("Note"), Variant::null());
    buffer->SetValue(fc->FindField("Long"), Variant(std::string(300, 'x')));
    // The date is a count of days from 30 December 1899: 43831 is 1 January 2020, so 43832 is read
    // back as 2020/01/02.
    buffer->SetValue(fc->FindField("Day"), Variant(host::Date{43832}));
    buffer->SetValue(fc->FindField("Dist_2D"), Variant(5.0));
    buffer->SetValue(fc->FindField("From_X"), Variant(std::int32_t{12}));
    buffer->SetShape(line(0, 0, 3, 4));
    // The id returned is 0, not the 77 put in position 0: ids run from 0 in the order of
    // insertion.
    EXPECT_EQ(cursor->InsertFeature(buffer), Variant(std::int32_t{0}));
    // The same buffer again: what is not written keeps the earlier record's value.
    buffer->SetValue(fc->FindField("Count"), Variant(2.6));
    buffer->SetValue(fc->FindField("Note"), Variant("second"));
    buffer->SetShape(line(1, 1, 2, 2));
    EXPECT_EQ(cursor->InsertFeature(buffer), Variant(std::int32_t{1}));

    // Flushing alone must complete the files, so they are read here while the cursor and the class
    // are still held.
    cursor->Flush();
    EXPECT_EQ(test::readShapefile(dir.file("Lines.shp")).features.size(), 2u);
    cursor = nullptr;
    buffer = nullptr;
    fc = nullptr;

    const test::LayerInfo out = test::readShapefile(dir.file("Lines.shp"));
    EXPECT_EQ(out.geometryType, "Line String");
    // FID and Shape are no columns of the .dbf, so ten fields remain of twelve. Sizes that were
    // given are kept, such as 12.3 for Amount; those left at 0 get the store's own; and the 300
    // asked for Long is cut to 254.
    const std::vector<test::FieldInfo> expected = {
        {"Code", "Integer", 5, 0},  {"Count", "Integer", 9, 0}, {"Ratio", "Real", 13, 6},
        {"Amount", "Real", 12, 3},  {"Name", "String", 30, 0},  {"Note", "String", 50, 0},
        {"Long", "String", 254, 0}, {"Day", "Date", 10, 0},     {"Dist_2D", "Real", 25, 9},
        {"From_X", "Real", 25, 6},
    };
    // Has to stop the test on a mismatch, since the loop indexes out.fields by the length of the
    // expected list.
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
    // The 300 characters given are cut to the width of the field without a failure.
    EXPECT_EQ(a.text("Long"), std::string(254, 'x'));
    EXPECT_EQ(a.text("Day"), "2020/01/02");
    EXPECT_EQ(a.number("Dist_2D"), 5);
    EXPECT_EQ(a.number("From_X"), 12);
    const test::FeatureInfo& b = out.features[1];
    EXPECT_EQ(b.wkt, "LINESTRING (1 1,2 2)");
    // The 2.6 put into this integer field is rounded to 3, not cut to 2.
    EXPECT_EQ(b.number("Count"), 3);
    EXPECT_EQ(b.text("Note"), "second");
    // Name and Dist_2D were not set again for the second record, so they show that inserting does
    // not clear the buffer.
    EXPECT_EQ(b.text("Name"), "Ålesund");
    EXPECT_EQ(b.number("Dist_2D"), 5);
}

TEST(ShapefileStore, WritesAPrjExactlyForAKnownCoordinateSystem) {
    struct Case {
        const char* name;
        Ref<host::ISpatialReference> sr;
        bool prj;
    };
    // An unknown coordinate system is an object and "none" is a null reference; they reach the
    // store differently but must both end without a .prj.
    const Case cases[] = {
        {"known", wgs84(), true},
        {"unknown", std::make_shared<host::UnknownCoordinateSystem>(), false},
        {"none", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The class returned is dropped at the end of this statement, and that completes the empty
        // shapefile read on the next line.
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
        // A dangling link cannot be opened and so counts as empty contents, which still compares
        // equal before and after.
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
                // The file is dated two days back so that rewriting it, even with the same bytes,
                // would show as a new modification time.
                fs::last_write_time(dir.file(existing),
                                    fs::file_time_type::clock::now() - std::chrono::hours(48));
            }
            const auto before = snapshot(dir.path());
            try {
                create(dir.path(), requested, fieldList({shapeField(nullptr)}));
                ADD_FAILURE() << "created over " << existing;
            } catch (const host::HostError& e) {
                EXPECT_EQ(e.number(), host::err::kHostFileExists);
                // The message must name the file that is in the way as it is spelt on disk,
                // "out.DBF" for instance, not just the name asked for.
                EXPECT_NE(e.description().find(existing), std::string::npos) << e.description();
            }
            // The snapshot covers every entry of the folder, so it would also show a new file or a
            // private folder left behind by the refusal.
            EXPECT_EQ(snapshot(dir.path()), before);
            // The link's target does not exist, so it would appear only if something had been
            // written through out.cpg.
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
        // Runs inside the try block and has to throw; returning normally counts as a failure of
        // the case.
        std::function<void(Context&)> act;
        std::int32_t number;
        std::vector<std::string> words;  // in the description
    };
    // The cases run from the buffer's own checks, through GDAL's refusal of a geometry, to
    // creating a class and opening a folder. For the overflow, 3e10 lies beyond the 2,147,483,647
    // a 32-bit integer can hold.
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
             // The words expected are partly GDAL's own ("non-linestring") and partly the place,
             // driver and layer, so the report must carry both.
             c.buffer->SetShape(std::make_shared<host::Point>(1, 2, 3));
             c.fc->Insert(true)->InsertFeature(c.buffer);
         },
         host::err::kHostFailure,
         {"non-linestring", "ESRI Shapefile", "layer f"}},
        {"a blob field",
         [](Context& c) {
             // The field type is refused when the class is created, before any record exists, and
             // the message has to name both the field and its type.
             create(c.folder, "blob",
                    fieldList({shapeField(nullptr), field("B", host::kFieldBlob)}));
         },
         host::err::kHostInvalidArgument,
         {"field B", "BLOB"}},
        {"a folder that is a file",
         [](Context& c) {
             host::gdal::newShapefileWorkspaceFactory()->OpenFromFile(c.folder + "/f.shp", 0);
         },
         host::err::kHostFailure,
         {"f.shp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Context ctx{dir.path(), nullptr, nullptr};
        // No id field is listed, yet the class has one at position 0. The fields are then id,
        // Shape, N and D at 0 to 3, which is why the cases above use 1 for the shape and 4 for the
        // first position past the end.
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

// --- The files on disk: complete under the chosen name, or not there at all.

// The store's private folders in `dir` (".quorvane-…").
std::vector<fs::path> privateFolders(const std::string& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix.
        if (e.path().filename().string().rfind(".quorvane-", 0) == 0) found.push_back(e.path());
    }
    return found;
}

// The table's record size follows from these fields: a deletion mark, 9 digits of N and the text,
// so 1 + 9 + 20 = 30 bytes at the default width. The tests on limits and on damaged files count
// with it.
Ref<host::IFields> numberAndText(int textWidth = 20) {
    return fieldList({shapeField(nullptr), field("N", host::kFieldInteger),
                      field("T", host::kFieldString, textWidth)});
}

// Inserts records N = 0, 1, … with T = "t<N>" until `count` are written or one fails.
void insertNumbered(const Ref<host::IFeatureClass>& fc, const Ref<host::IFeatureCursor>& cursor,
                    int count) {
    // Each call starts with a fresh buffer and again from N = 0, so a second call on one cursor
    // repeats numbers. When an insert throws, the exception goes straight to the caller and the
    // records before it stay written.
    auto buffer = fc->CreateFeatureBuffer();
    for (int i = 0; i < count; ++i) {
        buffer->SetValue(fc->FindField("N"), Variant(std::int32_t{i}));
        buffer->SetValue(fc->FindField("T"), Variant("t" + std::to_string(i)));
        // Every line has two points, which keeps each .shp record at the same size whatever i is.
        buffer->SetShape(line(i, 0, i + 1, 1));
        cursor->InsertFeature(buffer);
    }
}

// Both readers find `count` records N = 0, 1, … in the shapefile, and its files agree.
void expectNumbered(const std::string& shp, int count) {
    // The fatal assertions here leave only this function; the calling test goes on, so its later
    // checks still run.
    const test::LayerInfo gdal = test::readShapefile(shp);
    ASSERT_EQ(gdal.features.size(), static_cast<std::size_t>(count)) << shp;
    for (int i = 0; i < count; ++i) EXPECT_EQ(gdal.features[i].number("N"), i);
    // pyshp reads the files without GDAL, so a mistake that GDAL makes alike in writing and
    // reading would still show.
    const test::PyshpShapefile py = test::readWithPyshp(shp);
    ASSERT_EQ(py.count, count);
    ASSERT_EQ(py.records.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(py.records[i].values.size(), 2u);
        EXPECT_EQ(py.records[i].values[0], std::to_string(i));
        EXPECT_EQ(py.records[i].values[1], "t" + std::to_string(i));
    }
    // Takes off the four characters of ".shp", so the path given must end in an extension of that
    // length.
    const std::string base = shp.substr(0, shp.size() - 4);
    // The first base says where the files are and the second how messages name them; here they are
    // the same. An empty answer means the files agree.
    EXPECT_EQ(host::gdal::shapefileDisagreement(base, base, count), "");
}

// Looks at the folder three times: while records are being written, after a flush where the case
// has one, and after everything is released. Flushed or only released, with records or without,
// the end must be the same.
TEST(ShapefileStore, TheChosenNameHoldsNothingUntilTheShapefileIsComplete) {
    struct Case {
        const char* name;
        int records;
        bool flush;  // else only released, as a failed run leaves it
    };
    const Case cases[] = {
        {"flushed", 3, true},
        {"flushed, no records", 0, true},
        {"released", 3, false},
        {"released, no records", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto fc = create(dir.path(), "f.shp", numberAndText());
        // The class tells the chosen name and folder while GDAL writes elsewhere.
        EXPECT_EQ(fc.As<host::IDataset>()->Name(), "f");
        EXPECT_EQ(fc.As<host::IDataset>()->Workspace()->PathName(), dir.path());
        auto cursor = fc->Insert(true);
        insertNumbered(fc, cursor, c.records);
        // The records exist by now, but only in the private folder counted on the next line.
        EXPECT_EQ(host::existingShapefileParts(dir.file("f.shp")), std::vector<std::string>{});
        EXPECT_EQ(privateFolders(dir.path()).size(), 1u);
        if (c.flush) {
            cursor->Flush();
            expectNumbered(dir.file("f.shp"), c.records);
            try {
                // A flush ends the writing for good: a further insert must throw and say so, and
                // the files are compared again after release to show that it added nothing.
                insertNumbered(fc, cursor, 1);
                ADD_FAILURE() << "inserted into a complete shapefile";
            } catch (const host::HostError& e) {
                EXPECT_NE(e.description().find("complete"), std::string::npos) << e.description();
            }
        }
        // The cursor and the class are both let go before the files are read. In the cases without
        // a flush this is the step that puts the shapefile in place.
        cursor = nullptr;
        fc = nullptr;
        expectNumbered(dir.file("f.shp"), c.records);
        // Once the files stand under the chosen name, the private folder must be gone as well.
        EXPECT_EQ(privateFolders(dir.path()), std::vector<fs::path>{});
    }
}

// The name is free when the class is created and taken by the time of the flush, so the check made
// at creation is not enough; the store has to look again when it puts the files in place.
TEST(ShapefileStore, AFileThatAppearsWhileItWritesIsNeitherReplacedNorTakenIn) {
    for (const char* appeared : {"f.dbf", "f.SHP", "f.qix", "f.shx (a dangling link)"}) {
        SCOPED_TRACE(appeared);
        test::TempDir dir;
        auto fc = create(dir.path(), "f", numberAndText());
        auto cursor = fc->Insert(true);
        insertNumbered(fc, cursor, 2);
        // Keeps the file name and drops the remark: "f.shx (a dangling link)" becomes "f.shx",
        // while the other names are five characters already.
        const std::string name = std::string(appeared).substr(0, 5);
        if (name == "f.shx") {
            fs::create_symlink(dir.file("victim"), dir.file(name));
        } else {
            test::writeFile(dir.file(name), "someone else's");
        }
        try {
            cursor->Flush();
            ADD_FAILURE() << "put in place beside " << appeared;
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), host::err::kHostFileExists);
            EXPECT_NE(e.description().find(dir.file(name)), std::string::npos) << e.description();
            EXPECT_NE(e.description().find("kept in"), std::string::npos) << e.description();
        }
        // Releasing must not try again after the failed flush, so the checks that follow still
        // expect the other file alone under the chosen name.
        cursor = nullptr;
        fc = nullptr;
        // One entry means that no part of the new shapefile was put beside the foreign file, not
        // even those whose own names were free.
        EXPECT_EQ(host::existingShapefileParts(dir.file("f.shp")),
                  std::vector<std::string>{dir.file(name)});
        EXPECT_FALSE(fs::exists(dir.file("victim")));
        if (name != "f.shx") {
            std::ifstream in(dir.file(name));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
        }
        // The output waits, whole, in the folder the report names.
        const auto kept = privateFolders(dir.path());
        // Fatal, because the next line takes the first folder of the list.
        ASSERT_EQ(kept.size(), 1u);
        expectNumbered((kept[0] / "f.shp").string(), 2);
        // Without its owner file a later run never takes it for a leftover to remove.
        EXPECT_FALSE(fs::exists(kept[0] / ".owner"));
    }
}

// Restores the file size limit when a test ends.
struct FileLimit {
    explicit FileLimit(std::uint64_t bytes) { host::gdal::setShapefileFileLimit(bytes); }
    ~FileLimit() { host::gdal::setShapefileFileLimit(0); }
};

TEST(ShapefileStore, TheNextRecordIsRefusedBeforeAFilePassesTheLimitOrAfterAStopRequest) {
    // A two-point line takes 88 bytes in the .shp; with N (9 digits) and T (`textWidth`
    // characters) a .dbf record takes 10 + textWidth after a header of 97 bytes, and the table
    // ends with one byte.
    constexpr std::uint64_t kShp = 100, kLine = 88, kDbfHeader = 97 + 1;
    struct Case {
        const char* name;
        int textWidth;
        // Applies to each file by itself, so whichever of .shp and .dbf would pass it first
        // decides when writing stops.
        std::uint64_t limit;  // 0: the default
        int stopAfter;        // -1: no request
        int written;          // records the output holds
        std::int32_t number;
        std::vector<std::string> words;
    };
    // With five lines the .shp holds 100 + 5 * 88 = 540 bytes, and a sixth would make 628. A limit
    // of 540 therefore admits five and 539 only four. With T at 254 a table record takes 264
    // bytes: three give 98 + 792 = 890, a fourth 1154, while the .shp would be at 452 and is not
    // the one to stop it.
    const Case cases[] = {
        {"the .shp reaches the limit",
         20,
         kShp + 5 * kLine,
         -1,
         5,
         host::err::kHostFailure,
         {"f.shp would hold 628 bytes", "more than the 540", "holds the 5 records"}},
        {"the .shp one byte short",
         20,
         kShp + 5 * kLine - 1,
         -1,
         4,
         host::err::kHostFailure,
         {"f.shp would hold 540 bytes", "more than the 539", "holds the 4 records"}},
        {"the .dbf reaches the limit",
         254,
         kDbfHeader + 3 * 264,
         -1,
         3,
         host::err::kHostFailure,
         {"f.dbf would hold 1154 bytes", "more than the 890"}},
        {"a stop request",
         20,
         0,
         4,
         4,
         host::kUserInterrupt,
         {"Interrupted by SIGINT", "holds the 4 records written before this one"}},
        {"a stop request before any record",
         20,
         0,
         0,
         0,
         host::kUserInterrupt,
         {"Interrupted by SIGINT", "holds the 0 records"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Declared before the class and the cursor, so it is destroyed after them and the limit
        // still holds while they finish their files.
        const FileLimit limit(c.limit);
        auto fc = create(dir.path(), "f", numberAndText(c.textWidth));
        auto cursor = fc->Insert(true);
        try {
            if (c.stopAfter >= 0) {
                insertNumbered(fc, cursor, c.stopAfter);
                // Records the request directly, without raising a signal. The next insert is the
                // first to notice it, so exactly stopAfter records are written, even when that is
                // 0.
                host::requestStop(SIGINT);
            }
            insertNumbered(fc, cursor, 10);
            ADD_FAILURE() << "wrote every record";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), c.number) << e.description();
            for (const auto& w : c.words)
                EXPECT_NE(e.description().find(w), std::string::npos) << e.description();
        }
        // The request is not tied to this run; left in place, it would stop the next case at its
        // first record. It is cleared whether or not the case failed as expected.
        host::clearStopRequest();
        cursor = nullptr;
        fc = nullptr;
        // A refused record does not spoil those before it: after release the output is a complete
        // shapefile of the records written.
        expectNumbered(dir.file("f.shp"), c.written);
        for (const char* ext : {".shp", ".shx", ".dbf"}) {
            EXPECT_LE(fs::file_size(dir.file(std::string("f") + ext)),
                      c.limit ? c.limit : host::gdal::kShapefileFileLimit);
        }
    }
}

TEST(ShapefileStore, AValueGdalDoesNotWriteAsGivenFailsTheRecord) {
    test::TempDir dir;
    auto fc = create(dir.path(), "f",
                     fieldList({shapeField(nullptr), field("D", host::kFieldDouble, 0, 5, 2)}));
    auto cursor = fc->Insert(true);
    auto buffer = fc->CreateFeatureBuffer();
    buffer->SetShape(line(0, 0, 1, 1));
    // Past the checks the buffer makes, straight into GDAL's feature.
    auto& values = std::dynamic_pointer_cast<host::gdal::LineBuffer>(buffer.shared())->values();
    values[0].null = false;
    // Six digits before the point cannot fit a field 5 characters wide with 2 decimals, so what
    // GDAL holds after writing differs from the value given, and the insert must report that
    // rather than go on.
    values[0].real = 123456.7;
    try {
        cursor->InsertFeature(buffer);
        ADD_FAILURE() << "no failure";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), host::err::kHostFailure);
        for (const char* w : {"not written as read", "123456.69", "field D"})
            EXPECT_NE(e.description().find(w), std::string::npos) << e.description();
    }
}

// A complete shapefile of 3 records, changed by each case.
TEST(ShapefileCheck, NamesTheFileThatDisagreesAndHowFromOutsideGdal) {
    // The inner block releases the class and the cursor before any case copies the files, so every
    // case starts from the same finished shapefile.
    test::TempDir source;
    {
        auto fc = create(source.path(), "f", numberAndText());
        auto cursor = fc->Insert(true);
        insertNumbered(fc, cursor, 3);
        cursor->Flush();
    }
    // Takes a signed change, so the size goes through a signed type and back to the unsigned one
    // resize_file wants; a negative number cuts bytes off the end.
    const auto resize = [](const std::string& path, std::int64_t by) {
        fs::resize_file(
            path, static_cast<std::uintmax_t>(static_cast<std::int64_t>(fs::file_size(path)) + by));
    };
    // Opened for reading as well as writing, since writing alone would empty the file first.
    // Exactly one byte is replaced and the size stays as it was.
    const auto poke = [](const std::string& path, long at, unsigned char byte) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.put(static_cast<char>(byte));
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& base)> change;
        std::int64_t records;
        std::vector<std::string> words;  // empty: the files agree
    };
    // The finished files hold 100 + 3 * 88 = 364 bytes (.shp), 100 + 3 * 8 = 124 (.shx) and 97 + 3
    // * 30 + 1 = 188 (.dbf). Byte 27 ends the length in a shapefile header, counted in units of
    // two bytes, so 50 there claims 100 bytes. Byte 4 of the .dbf is the low byte of its record
    // count. Cutting 31 bytes from the .dbf takes the end mark and one whole record, whereas
    // losing the mark alone is accepted.
    const Case cases[] = {
        {"as written", [](const std::string&) {}, 3, {}},
        {"without the end-of-file mark",
         [&](const std::string& b) { resize(b + ".dbf", -1); },
         3,
         {}},
        {"counted otherwise", [](const std::string&) {}, 4, {"f.shx", "4 records were written"}},
        {"a .shp cut short",
         [&](const std::string& b) { resize(b + ".shp", -10); },
         3,
         {"f.shp holds 354 bytes", "header says 364"}},
        {"a .shp whose header was never completed",
         [&](const std::string& b) { poke(b + ".shp", 27, 50); },
         3,
         {"f.shp holds 364 bytes, but its header says 100"}},
        {"an index entry missing",
         [&](const std::string& b) {
             // Each index entry takes 8 bytes, so this leaves 124 - 8 = 116, and the 58 written
             // next says the same in units of two bytes. Size and header then agree, and only the
             // count of records can give the fault away.
             resize(b + ".shx", -8);
             poke(b + ".shx", 27, 58);  // the header agrees with the size
         },
         3,
         {"f.shx", "(2 entries), but 3 records"}},
        {"a .dbf header counting no records",
         [&](const std::string& b) { poke(b + ".dbf", 4, 0); },
         3,
         {"f.dbf counts 0 records in its header, but 3"}},
        {"a .dbf missing its last record",
         [&](const std::string& b) { resize(b + ".dbf", -31); },
         3,
         {"f.dbf holds", "3 records of 30 bytes"}},
        {"no .dbf",
         [](const std::string& b) { fs::remove(b + ".dbf"); },
         3,
         {"f.dbf cannot be read"}},
        {"no shapefile header",
         [&](const std::string& b) { poke(b + ".shx", 3, 0); },
         3,
         {"f.shx does not begin with a shapefile header"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Only the three files the check reads are copied, into a new folder for each case, so no
        // change carries over to the next.
        for (const char* ext : {".shp", ".shx", ".dbf"})
            fs::copy_file(source.file(std::string("f") + ext), dir.file(std::string("f") + ext));
        c.change(dir.file("f"));
        // The files are read from the case's own folder but must be reported under "shown/f",
        // which proves that messages use the second base and not the real path.
        const std::string problem =
            host::gdal::shapefileDisagreement(dir.file("f"), "shown/f", c.records);
        if (c.words.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind("shown/f.", 0), 0u) << problem;
        }
        for (const auto& w : c.words) EXPECT_NE(problem.find(w), std::string::npos) << problem;
    }
}

// The size of a record has to be known before it is written if a file is to stay under its limit,
// so the prediction is held against files GDAL really wrote. For most shapes it must be exact; for
// the polygon it may only err upwards.
TEST(ShapefileCheck, RecordBytesAreWhatGdalWrites) {
    struct Case {
        OGRwkbGeometryType layer;
        std::string wkt;
        bool exact;  // else an upper bound
    };
    // The type of the layer counts as well as the geometry: a line with heights is tried in a flat
    // layer and in one with heights. Empty text stands for a record without a geometry, which
    // still takes up room in the file.
    const Case cases[] = {
        {wkbPoint, "POINT (1 2)", true},
        {wkbPoint25D, "POINT Z (1 2 3)", true},
        {wkbMultiPoint, "MULTIPOINT ((1 2),(3 4),(5 6))", true},
        {wkbLineString, "LINESTRING (0 0,3 4)", true},
        {wkbLineString, "LINESTRING Z (0 0 1,3 4 5)", true},
        {wkbLineString25D, "LINESTRING Z (0 0 1,3 4 5,6 7 8)", true},
        {wkbMultiLineString, "MULTILINESTRING ((0 0,1 1),(2 2,3 3,4 4))", true},
        {wkbLineString, "", true},
        {wkbPolygon, "POLYGON ((0 0,0 1,1 1,1 0,0 0))", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wkt.empty() ? "no geometry" : c.wkt);
        test::TempDir dir;
        test::VectorFixture fx;
        fx.layer = "g";
        fx.geometry = c.layer;
        fx.fields = {{"N", OFTInteger}};
        // Both rows hold the same geometry, hence the factor of 2 in the prediction below.
        fx.rows = {{{"1"}, c.wkt}, {{"2"}, c.wkt}};
        test::writeFixture("ESRI Shapefile", dir.file("g.shp"), fx);

        OGRGeometry* g = nullptr;
        if (!c.wkt.empty()) OGRGeometryFactory::createFromWkt(c.wkt.c_str(), nullptr, &g);
        // createFromWkt hands over a new object, which this pointer frees at the end of the case.
        // Without a geometry g stays null, and that is what shapeRecordBytes is then given.
        const OGRGeometryUniquePtr owned(g);
        // The 100 is the header of the .shp. For the flat two-point line the sum is 100 + 2 * 88 =
        // 276 bytes.
        const std::uint64_t predicted = 100 + 2 * host::gdal::shapeRecordBytes(g, c.layer);
        if (c.exact) {
            EXPECT_EQ(fs::file_size(dir.file("g.shp")), predicted);
        } else {
            EXPECT_LE(fs::file_size(dir.file("g.shp")), predicted);
        }
    }
}

}  // namespace
