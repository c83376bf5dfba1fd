// The output's fields as the program writes them, run as a subprocess: names that clash ignoring
// case, a point layer's "oid", a name with a comma, and columns the output leaves out. Each run
// exits 0, every copied column is read back with its values by plain GDAL and by pyshp, and each
// renamed or left-out column is named on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/pyshp_reader.h"
#include "support/run_program.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Each case runs the program once on a one-line input and checks its three outputs against the
// case: the notices on standard error, the field summary on standard output, and the shapefile as
// GDAL and pyshp read it. The input is written into the fixture's temporary directory before the
// run, and the arguments name it by a relative path. copied and values run in parallel, so
// values[i] belongs to copied[i] and a case must keep both the same length. A separate test gives
// the survey header to the inputs command and expects the same renames there.
struct ProgramCase {
    const char* name;
    std::function<void(const test::TempDir&)> write;  // the input's files
    Args args;                                        // after "run", before "--output"
    std::vector<std::string> copied;                  // the output's fields before the result ones
    std::vector<std::string> values;                  // their values in the first line
    std::vector<std::string> err;                     // lines standard error holds, in order
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// a is taken by value, so adding options to kTable for one case leaves the shared constant as it
// is for the others.
Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// GDAL's CSV driver takes column types from a .csvt with the same base name, so types needs one
// entry per column, in header order. rows brings its own line ends; types gets its one here.
void csv(const test::TempDir& dir, const std::string& rows, const std::string& types) {
    test::writeFile(dir.file("in.csv"), rows);
    test::writeFile(dir.file("in.csvt"), types + "\n");
}

// Cut to 10 bytes, "Gemarkung Ost" is "Gemarkung " and loses its last blank too, which leaves 9.
// Both Rechtswert names cut to the same 10 letters, so the first keeps "Rechtswert" and the second
// gives up one more letter.
const std::string kSurveyHeader = "SX,SY,EX,EY,Gemarkung Ost,Rechtswert Start,Rechtswert Ende\n";
const std::string kSurveyTypes = "Integer,Integer,Integer,Integer,String,Integer,Integer";
// Both tests compare against these texts, in column order, so a changed wording or order must hold
// for the run and for the inputs command alike.
const std::vector<std::string> kSurveyRenames = {
    "quorvane: field \"Gemarkung Ost\" is written as \"Gemarkung\": a dBASE name holds at most 10 "
    "bytes and ends in no blank",
    "quorvane: field \"Rechtswert Start\" is written as \"Rechtswert\": a dBASE name holds at most "
    "10 bytes",
    "quorvane: field \"Rechtswert Ende\" is written as \"Rechtswer\": a dBASE name holds at most "
    "10 bytes, and \"Rechtswert\" is another field's name"};

// The input's name "in" is the stem of in.csv. With SX,SY = 0,0 and EX,EY = 3,4 the line is 5
// long, which the test relies on in each case.
const Args kTable = {"--table", "in.csv", "--input", "in",     "--from-x", "SX",        "--from-y",
                     "SY",      "--to-x", "EX",      "--to-y", "EY",       "--records", "all"};

class SchemaProgramTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    test::TempDir dir;
};

TEST_P(SchemaProgramTest, CopiesEachColumnOrSaysWhyNot) {
    const ProgramCase& c = GetParam();
    c.write(dir);
    const auto r = test::runToOutput(c.args, "lines.shp", dir.path());
    // Stops here on a failed run, since the checks below need a finished lines.shp.
    ASSERT_EQ(r.status, 0) << r.describe();

    // The notices, in order, among whatever else standard error holds.
    if (auto missing = test::missingLineInOrder(r.err, c.err)) {
        FAIL() << "no line \"" << *missing << "\" in\n" << r.err;
    }
    // The search minds letter case and includes the quotes, so the notice about the input's own
    // "oid" passes while one naming "OID" fails.
    for (const auto& line : test::linesOf(r.err)) {
        EXPECT_EQ(line.find("\"OID\""), std::string::npos) << "the host's record numbers: " << line;
    }

    // For the point layer this builds "  fields: TX, TY, " and the test then looks for it with
    // Dist_2D attached, so an extra field between the copied ones and the first result field
    // fails.
    std::string summary = "  fields: ";
    for (const auto& f : c.copied) summary += f + ", ";
    EXPECT_NE(r.out.find(summary + "Dist_2D"), std::string::npos) << r.out;

    const auto gdal = test::readShapefile(dir.file("lines.shp"));
    ASSERT_EQ(gdal.features.size(), 1u);
    const auto py = test::readWithPyshp(dir.file("lines.shp"));
    ASSERT_EQ(py.records.size(), 1u);
    // The result fields follow the copied ones, so there may be more fields than copied names but
    // not fewer; the loop below indexes py.fields unchecked.
    ASSERT_GE(py.fields.size(), c.copied.size());
    // Names are compared by position, so a column that is present but out of order fails as well.
    for (std::size_t i = 0; i < c.copied.size(); ++i) {
        EXPECT_EQ(gdal.fields.at(i).name, c.copied[i]);
        EXPECT_EQ(gdal.features[0].text(c.copied[i]), c.values[i]) << "GDAL: " << c.copied[i];
        EXPECT_EQ(py.fields[i].name, c.copied[i]);
        EXPECT_EQ(py.records[0].values.at(i), c.values[i]) << "pyshp: " << c.copied[i];
    }
    // In the case that leaves columns out, the input's own Dist_2D holds 9, so reading 5 shows
    // that the computed value took its place.
    EXPECT_DOUBLE_EQ(gdal.features[0].number("Dist_2D"), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaProgramTest,
    ::testing::Values(
        ProgramCase{"NamesThatDifferInCaseOnly",
                    [](const test::TempDir& d) {
                        // The two values differ so that a mix-up shows: Name must still give
                        // north, and NAME_1 must give NORTH.
                        csv(d, "SX,SY,EX,EY,Name,NAME\n0,0,3,4,north,NORTH\n",
                            "Integer,Integer,Integer,Integer,String,String");
                    },
                    kTable,
                    {"SX", "SY", "EX", "EY", "Name", "NAME_1"},
                    {"0", "0", "3", "4", "north", "NORTH"},
                    {"quorvane: field \"NAME\" is written as \"NAME_1\": another field has "
                     "its name, ignoring letter case"}},
        // Every copied field written under another name is told, and listed by `inputs` too
        // (see InputsTellTheNamesTheOutputWillHave).
        ProgramCase{"CutNamesEndingInABlankOrTheSame",
                    [](const test::TempDir& d) {
                        csv(d, kSurveyHeader + "0,0,3,4,Ost,1,2\n", kSurveyTypes);
                    },
                    kTable,
                    {"SX", "SY", "EX", "EY", "Gemarkung", "Rechtswert", "Rechtswer"},
                    {"0", "0", "3", "4", "Ost", "1", "2"},
                    kSurveyRenames},
        ProgramCase{"PointLayerWithAnOidAttribute",
                    [](const test::TempDir& d) {
                        // The lines start at the point's geometry, given as [Shape], and end at
                        // TX, TY. The oid value 41 comes first in the row because values follow
                        // the order of fx.fields.
                        test::VectorFixture fx;
                        fx.layer = "pts";
                        fx.geometry = wkbPoint;
                        fx.fields = {{"oid", OFTInteger}, {"TX", OFTInteger}, {"TY", OFTInteger}};
                        fx.rows = {{{"41", "3", "4"}, "POINT (0 0)"}};
                        test::writeFixture("ESRI Shapefile", d.file("pts.shp"), fx);
                    },
                    {"--layer", "pts.shp", "--input", "pts", "--from-x", "[Shape]", "--from-y",
                     "[Shape]", "--to-x", "TX", "--to-y", "TY", "--records", "all"},
                    {"TX", "TY"},
                    {"3", "4"},
                    {"quorvane: input field \"oid\" is not copied: the name is reserved for "
                     "object ids"}},
        ProgramCase{"LongNameWithAComma",
                    [](const test::TempDir& d) {
                        // The quotes make the comma part of the column name. It becomes an
                        // underscore, giving "Depth_metres", and the cut to 10 bytes leaves
                        // "Depth_metr".
                        csv(d, "SX,SY,EX,EY,\"Depth,metres\"\n0,0,3,4,12\n",
                            "Integer,Integer,Integer,Integer,Integer");
                    },
                    kTable,
                    {"SX", "SY", "EX", "EY", "Depth_metr"},
                    {"0", "0", "3", "4", "12"},
                    {"quorvane: field \"Depth,metres\" is written as \"Depth_metr\": a dBASE name "
                     "holds at most 10 bytes, and output names hold no comma"}},
        ProgramCase{"ColumnsTheOutputLeavesOut",
                    [](const test::TempDir& d) {
                        // Note stands behind the three dropped columns, so it moves from eighth
                        // place to fifth, and its value n must move with it.
                        csv(d, "SX,SY,EX,EY,shape,Dist_2D,fid,Note\n0,0,3,4,round,9,17,n\n",
                            "Integer,Integer,Integer,Integer,String,Real,Integer,String");
                    },
                    kTable + Args{"--overwrite-fields"},
                    {"SX", "SY", "EX", "EY", "Note"},
                    {"0", "0", "3", "4", "n"},
                    {"quorvane: input field \"shape\" is not copied: the name is reserved for the "
                     "output's geometry",
                     "quorvane: input field \"Dist_2D\" is not copied: the computed Dist_2D takes "
                     "its place",
                     "quorvane: input field \"fid\" is not copied: the name is reserved for "
                     "object ids"}}),
    [](const auto& info) { return std::string(info.param.name); });

// `quorvane inputs` lists, under the entry, each field the output will name otherwise.
TEST(SchemaInputs, InputsTellTheNamesTheOutputWillHave) {
    test::TempDir dir;
    csv(dir, kSurveyHeader + "0,0,3,4,Ost,1,2\n", kSurveyTypes);
    const auto r = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane",
                                    {"inputs", "--table", "in.csv"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    std::vector<std::string> listed;
    // substr(10) drops the leading "quorvane: ", which is 10 characters long; the listing indents
    // the rest by two blanks instead.
    for (const std::string& line : kSurveyRenames) listed.push_back("  " + line.substr(10));
    // The listing is looked for on standard output, unlike the run's notices, which go to standard
    // error.
    if (auto missing = test::missingLineInOrder(r.out, listed)) {
        FAIL() << "no line \"" << *missing << "\" in\n" << r.out;
    }
}

}  // namespace
