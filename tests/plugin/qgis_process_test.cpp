// End to end: qgis_process.bin (QGIS's own command line, which loads Python plugins only) runs
// "Records to lines" through the Python loader of the build tree, on a CSV table and on a point
// layer; the outputs are read back with plain GDAL and compared value by value with what
// `quorvane run` writes for the same choices.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test::operator+;

// Each test writes its input into the fixture's own temporary folder, runs one or two child
// processes through test::runProgram and judges them by exit status, printed text and files left
// behind. The children take their settings from the environment that SetUp puts in place, so SetUp
// has to finish before the first run. Where both programs write a layer, expectSameLines reads the
// pair back, with the command line program's output as the expected side.
constexpr const char* kQgisProcess = "/usr/bin/qgis_process.bin";

// A profile of its own in which the loader is on; qgis_process reads it from HOME.
class QgisProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so the environment stays untouched and the test
        // body is not run.
        if (!fs::exists(kQgisProcess)) GTEST_SKIP() << kQgisProcess << " is not installed";
        const std::string home = dir_.file("home");
        // QGIS 3 looks for its default profile at this place below HOME on Linux; with the file
        // elsewhere the loader would stay off.
        const std::string settings = home + "/.local/share/QGIS/QGIS3/profiles/default/QGIS";
        fs::create_directories(settings);
        test::writeFile(settings + "/QGIS3.ini",
                        "[PythonPlugins]\nquorvane_processing=true\nprocessing=false\n");
        // setenv changes the test process itself, and children inherit it. The values outlast the
        // test, but each SetUp overwrites HOME with its own folder.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // it aborts without a display otherwise
        setenv("QGIS_PLUGINPATH", QUORVANE_BINARY_DIR "/share/qgis/python/plugins", 1);
    }

    // args must not be empty: its first entry, such as list or run, labels the timing line.
    test::ProgramResult qgisProcess(const test::Args& args) {
        const auto start = std::chrono::steady_clock::now();
        test::ProgramResult r = test::runProgram(kQgisProcess, args, dir_.path());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cout << "qgis_process.bin " << args.front() << ": " << took.count() << " s\n";
        return r;
    }

    test::ProgramResult quorvane(const test::Args& args) {
        return test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir_.path());
    }

    test::TempDir dir_;
};

// Both outputs hold the same fields, in order, and feature for feature the same values (reals
// compared exactly) and the same line.
void expectSameLines(const std::string& expectedPath, const std::string& actualPath) {
    GDALAllRegister();
    GDALDatasetUniquePtr expected(GDALDataset::Open(expectedPath.c_str(), GDAL_OF_VECTOR));
    GDALDatasetUniquePtr actual(GDALDataset::Open(actualPath.c_str(), GDAL_OF_VECTOR));
    // ASSERT_ leaves only this function, so a caller looping over formats still goes on to the
    // next one.
    ASSERT_TRUE(expected && actual) << expectedPath << ", " << actualPath;
    OGRLayer* e = expected->GetLayer(0);
    OGRLayer* a = actual->GetLayer(0);
    const OGRFeatureDefn* ed = e->GetLayerDefn();
    const OGRFeatureDefn* ad = a->GetLayerDefn();
    // Equal counts come first because the loops below use one index for both definitions.
    ASSERT_EQ(ed->GetFieldCount(), ad->GetFieldCount());
    for (int i = 0; i < ed->GetFieldCount(); ++i) {
        EXPECT_STREQ(ed->GetFieldDefn(i)->GetNameRef(), ad->GetFieldDefn(i)->GetNameRef());
        EXPECT_EQ(ed->GetFieldDefn(i)->GetType(), ad->GetFieldDefn(i)->GetType())
            << ed->GetFieldDefn(i)->GetNameRef();
    }
    ASSERT_EQ(e->GetFeatureCount(), a->GetFeatureCount());
    // Two empty layers would otherwise pass as equal without a single value compared.
    ASSERT_GT(e->GetFeatureCount(), 0);
    const OGRSpatialReference* esr = e->GetSpatialRef();
    const OGRSpatialReference* asr = a->GetSpatialRef();
    // Either both layers have a reference system or neither has; IsSame is asked only when there
    // are two to compare.
    EXPECT_EQ(esr == nullptr, asr == nullptr);
    if (esr && asr) {
        EXPECT_TRUE(esr->IsSame(asr));
    }
    // Counting may scan the layer in some drivers, so reading is set back to the first feature.
    e->ResetReading();
    a->ResetReading();
    for (;;) {
        OGRFeatureUniquePtr ef(e->GetNextFeature()), af(a->GetNextFeature());
        // Stops as soon as either side runs out, before anything null is dereferenced; the check
        // fails if only one side has ended.
        if (!ef || !af) {
            EXPECT_EQ(ef == nullptr, af == nullptr);
            break;
        }
        for (int i = 0; i < ed->GetFieldCount(); ++i) {
            const char* name = ed->GetFieldDefn(i)->GetNameRef();
            // The getters give 0 or an empty string for a null field, so without this check a null
            // on one side and a 0 on the other would pass.
            EXPECT_EQ(ef->IsFieldNull(i), af->IsFieldNull(i)) << name;
            // Reals are compared as doubles because their text form depends on the field's width
            // and precision and could hide a difference in the last digits.
            if (ed->GetFieldDefn(i)->GetType() == OFTReal) {
                EXPECT_EQ(ef->GetFieldAsDouble(i), af->GetFieldAsDouble(i)) << name;
            } else {
                EXPECT_STREQ(ef->GetFieldAsString(i), af->GetFieldAsString(i)) << name;
            }
        }
        // exportToWkt allocates both strings, hence the CPLFree calls. The ISO variant writes Z
        // into the type name, so a 3D line against a 2D one shows up too. Every feature must have
        // a geometry here.
        char *ew = nullptr, *aw = nullptr;
        ef->GetGeometryRef()->exportToWkt(&ew, wkbVariantIso);
        af->GetGeometryRef()->exportToWkt(&aw, wkbVariantIso);
        EXPECT_STREQ(ew, aw);
        CPLFree(ew);
        CPLFree(aw);
    }
}

TEST_F(QgisProcess, ListsTheAlgorithm) {
    const test::ProgramResult r = qgisProcess({"list"});
    ASSERT_EQ(r.status, 0) << r.describe();
    // The provider's line can appear only if the loader was found through QGIS_PLUGINPATH and
    // switched on by the profile.
    EXPECT_NE(r.out.find("quorvane:recordstolines\tRecords to lines"), std::string::npos) << r.out;
}

// A CSV (typed by its .csvt, as QGIS's OGR provider reads every column as text otherwise) with
// accents and reals whose digits a shapefile's 15 decimals hold only as their shortest text.
TEST_F(QgisProcess, RunsOnACsvTableAsTheProgramDoes) {
    // The last row brings in negative coordinates and a Z that goes from 0 to -12.75, so sign and
    // zero are covered as well as long fractions.
    test::writeFile(dir_.file("bores.csv"),
                    "ID,Name,X1,Y1,Z1,X2,Y2,Z2\n"
                    "1,Nörd,512000.125,5402000.1,312.5,512030,5402040,262.5\n"
                    "2,Süd Ost,512410,5401720,298.0,512460.33333333331,5401840,170.0\n"
                    "3,West,-13627665.27,4544600.5,0,-13627600,4544700.25,-12.75\n");
    // One type per column in the CSV's order: an integer ID, a text Name, then six reals. The file
    // must share the CSV's base name to be picked up.
    test::writeFile(
        dir_.file("bores.csvt"),
        "\"Integer\",\"String\",\"Real\",\"Real\",\"Real\",\"Real\",\"Real\",\"Real\"\n");
    // These choices and programChoices have to say the same thing pair by pair, such as
    // GEODESIC=true and --geodesic; a change to one list needs the same change in the other.
    test::Args choices{"FROM_X=X1", "FROM_Y=Y1", "FROM_Z=Z1",     "TO_X=X2",
                       "TO_Y=Y2",   "TO_Z=Z2",   "GEODESIC=true", "SRS=EPSG:32632"};
    test::Args programChoices{"--table", "bores.csv",  "--srs",  "EPSG:32632", "--from-x",
                              "X1",      "--from-y",   "Y1",     "--from-z",   "Z1",
                              "--to-x",  "X2",         "--to-y", "Y2",         "--to-z",
                              "Z2",      "--geodesic", "--quiet"};
    // The algorithm is told the format only by the suffix of OUTPUT, while the program gets
    // --format GPKG for gpkg and no format option for shp.
    for (const std::string format : {"shp", "gpkg"}) {
        const std::string algorithmOut = dir_.file("algorithm." + format);
        const std::string programOut = dir_.file("program." + format);
        const test::ProgramResult r =
            qgisProcess(test::Args{"run", "quorvane:recordstolines", "--",
                                   "INPUT=" + dir_.file("bores.csv"), "OUTPUT=" + algorithmOut} +
                        choices);
        ASSERT_EQ(r.status, 0) << r.describe();
        test::Args formatArgs = format == "gpkg" ? test::Args{"--format", "GPKG"} : test::Args{};
        const test::ProgramResult p = quorvane(test::Args{"run"} + programChoices + formatArgs +
                                               test::Args{"--output", programOut});
        ASSERT_EQ(p.status, 0) << p.describe();
        expectSameLines(programOut, algorithmOut);
    }
}

TEST_F(QgisProcess, RunsOnAPointLayerAsTheProgramDoes) {
    test::VectorFixture fx;
    fx.layer = "stations";
    fx.geometry = wkbPoint;
    fx.epsg = 25832;
    // Row values follow this field order. The start comes from the point and the end from TX and
    // TY, so A should run from (512000, 5402000) to (512030.5, 5402040).
    fx.fields = {{"Name", OFTString}, {"TX", OFTReal}, {"TY", OFTReal}};
    fx.rows = {{{"A", "512030.5", "5402040"}, "POINT (512000 5402000)"},
               {{"B", "512460", "5401840.75"}, "POINT (512410.25 5401720)"}};
    test::writeFixture("ESRI Shapefile", dir_.file("stations.shp"), fx);
    const std::string algorithmOut = dir_.file("algorithm.gpkg");
    const test::ProgramResult r =
        qgisProcess({"run", "quorvane:recordstolines", "--", "INPUT=" + dir_.file("stations.shp"),
                     "FROM_X=[Shape]", "FROM_Y=[Shape]", "TO_X=TX", "TO_Y=TY", "LINE_Z=false",
                     "OUTPUT=" + algorithmOut});
    ASSERT_EQ(r.status, 0) << r.describe();
    const std::string programOut = dir_.file("program.gpkg");
    // No option here answers to LINE_Z=false; a Z on one side only would fail the geometry
    // comparison.
    const test::ProgramResult p = quorvane({"run", "--layer", "stations.shp", "--from-x", "[Shape]",
                                            "--from-y", "[Shape]", "--to-x", "TX", "--to-y", "TY",
                                            "--quiet", "--format", "GPKG", "--output", programOut});
    ASSERT_EQ(p.status, 0) << p.describe();
    expectSameLines(programOut, algorithmOut);
}

TEST_F(QgisProcess, RefusesWhatTheDialogRefusesWithItsReason) {
    // Both ends are read from columns A and B, so the one record would give a line from (1, 2) to
    // (1, 2).
    test::writeFile(dir_.file("t.csv"), "A,B,C,D\n1,2,3,4\n");
    test::writeFile(dir_.file("t.csvt"), "\"Real\",\"Real\",\"Real\",\"Real\"\n");
    const test::ProgramResult r =
        qgisProcess({"run", "quorvane:recordstolines", "--", "INPUT=" + dir_.file("t.csv"),
                     "FROM_X=A", "FROM_Y=B", "TO_X=A", "TO_Y=B", "OUTPUT=" + dir_.file("x.gpkg")});
    EXPECT_NE(r.status, 0);
    // Both streams are searched, so the test does not depend on which of them carries the reason.
    EXPECT_NE((r.out + r.err).find("the same planar point"), std::string::npos) << r.describe();
    EXPECT_FALSE(fs::exists(dir_.file("x.gpkg")));
}

}  // namespace
