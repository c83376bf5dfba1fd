// The output's attribute schema and the name map, seen from outside: for inputs whose field names
// clash ignoring case, repeat, hold commas or are reserved, every input column either arrives in
// a field of its own with each of its values (read back with plain GDAL and with pyshp) or is
// named in a notice with the reason; the run never fails for a name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/runtime.h"
#include "forms/scripted/scripted_runtime.h"
#include "host/field_objects.h"
#include "host/gdal/map_builder.h"
#include "host/host_error.h"
#include "host/notices.h"
#include "linegen/create_new_fc.h"
#include "linegen/output_fields.h"
#include "linegen/record_cursors.h"
#include "linegen/record_processors.h"
#include "support/gdal_fixture.h"
#include "support/pyshp_reader.h"
#include "support/run_in_force.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

using Choices = std::array<std::string, 6>;

enum class Source { Csv, MemoryPoints, GpkgPoints };

struct SchemaCase {
    const char* name;
    Source source;
    std::string csv;         // Csv: the rows, header first
    std::string csvt;        // Csv: the column types
    test::VectorFixture fx;  // points
    Choices choices;
    std::vector<std::string> copied;               // the output's fields before the result ones
    std::vector<std::vector<std::string>> values;  // per record, the copied fields' values
    linegen::FieldNameMap map;
    std::vector<std::string> notices;
    std::vector<std::pair<std::string, double>> firstComputed{};  // result fields of record 1
};
void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.name; }

std::string copiedAs(const std::string& in, const std::string& out, const std::string& why) {
    return "field \"" + in + "\" is written as \"" + out + "\": " + why;
}
std::string notCopied(const std::string& in, const std::string& why) {
    return "input field \"" + in + "\" is not copied: " + why;
}
const std::string kTwin = "another field has its name, ignoring letter case";
const std::string kComma = "output names hold no comma";
const std::string kReservedId = "the name is reserved for object ids";

linegen::FieldNameMap same(const std::vector<std::string>& names) {
    linegen::FieldNameMap map;
    for (const auto& n : names) map.push_back(n + "," + n);
    return map;
}
linegen::FieldNameMap operator+(linegen::FieldNameMap a, const linegen::FieldNameMap& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Choices kTableXY{"SX", "SY", "[None]", "EX", "EY", "[None]"};
const Choices kPointXY{"[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"};

test::VectorFixture points(std::vector<test::FixtureField> extra,
                           std::vector<std::vector<std::optional<std::string>>> extraValues) {
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    fx.fields = {{"TX", OFTInteger}, {"TY", OFTInteger}};
    fx.fields.insert(fx.fields.end(), extra.begin(), extra.end());
    for (std::size_t i = 0; i < extraValues.size(); ++i) {
        test::FixtureRow row{{std::to_string(3 + i), "4"}, "POINT (0 0)"};
        row.values.insert(row.values.end(), extraValues[i].begin(), extraValues[i].end());
        fx.rows.push_back(row);
    }
    return fx;
}

std::vector<std::string> resultNames(bool z) {
    return z ? std::vector<std::string>{"Dist_2D", "Dist_3D", "From_X", "From_Y",
                                        "From_Z",  "To_X",    "To_Y",   "To_Z"}
             : std::vector<std::string>{"Dist_2D", "From_X", "From_Y", "To_X", "To_Y"};
}

class OutputSchemaTest : public ::testing::TestWithParam<SchemaCase> {
protected:
    test::RunInForce run;
    test::TempDir dir;
    host::gdal::MapBuilder builder;
};

TEST_P(OutputSchemaTest, EveryColumnArrivesInItsOwnFieldOrIsNamed) {
    const SchemaCase& c = GetParam();
    const bool isTable = c.source == Source::Csv;
    linegen::InputObject input;
    if (c.source == Source::Csv) {
        test::writeFile(dir.file("in.csv"), c.csv);
        test::writeFile(dir.file("in.csvt"), c.csvt);
        input = builder.addTable(dir.file("in.csv"));
    } else if (c.source == Source::MemoryPoints) {
        input = builder.addLayer(test::createFixture("Memory", "", c.fx), 0, "pts");
    } else {
        test::writeFixture("GPKG", dir.file("pts.gpkg"), c.fx);
        input = builder.addLayer(dir.file("pts.gpkg"));
    }
    // "Overwrite Values?" is answered Yes.
    auto rt = std::make_shared<forms::scripted::ScriptedRuntime>();
    rt->setFallbackAnswers([](const std::string&, const std::string&, int) { return 6; }, {});
    run.context().userInterface = rt;
    std::vector<std::string> notices;
    run.context().noticeListener = [&](const std::string& text) { notices.push_back(text); };

    const bool z = c.choices[2] != "[None]";
    linegen::CoordinateChoices choices{c.choices, z};
    const std::string out = dir.file("lines.shp");
    linegen::FieldNameMap map;
    {
        auto fc = linegen::CreateNewFC(input, isTable ? "Table" : "Shapefile", out, z, map);
        ASSERT_TRUE(fc);
        if (isTable) {
            linegen::ProcessTheTableRecords(fc, input, linegen::GetTheCursor(input, false), choices,
                                            map);
        } else {
            linegen::ProcessTheFCRecords(fc, input, linegen::GetTheFCursor(input, false), choices,
                                         map);
        }
    }
    EXPECT_EQ(map, c.map);
    EXPECT_EQ(notices, c.notices);

    std::vector<std::string> names = c.copied;
    for (const auto& r : resultNames(z)) names.push_back(r);

    const test::LayerInfo gdal = test::readShapefile(out);
    std::vector<std::string> gdalNames;
    for (const auto& f : gdal.fields) gdalNames.push_back(f.name);
    EXPECT_EQ(gdalNames, names) << "as GDAL reads it";
    ASSERT_EQ(gdal.features.size(), c.values.size());
    for (std::size_t r = 0; r < c.values.size(); ++r) {
        for (std::size_t i = 0; i < c.copied.size(); ++i) {
            EXPECT_EQ(gdal.features[r].text(c.copied[i]), c.values[r][i])
                << "GDAL, record " << r + 1 << ", " << c.copied[i];
        }
    }
    for (const auto& [field, value] : c.firstComputed) {
        EXPECT_DOUBLE_EQ(gdal.features.at(0).number(field), value) << field;
    }

    const test::PyshpShapefile py = test::readWithPyshp(out);
    std::vector<std::string> pyNames;
    for (const auto& f : py.fields) pyNames.push_back(f.name);
    EXPECT_EQ(pyNames, names) << "as pyshp reads it";
    ASSERT_EQ(py.records.size(), c.values.size());
    for (std::size_t r = 0; r < c.values.size(); ++r) {
        const std::vector<std::string> first(
            py.records[r].values.begin(),
            py.records[r].values.begin() + static_cast<std::ptrdiff_t>(std::min(
                                               c.copied.size(), py.records[r].values.size())));
        EXPECT_EQ(first, c.values[r]) << "pyshp, record " << r + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputSchemaTest,
    ::testing::Values(
        // Before, all three wrote into "Name" and the values of the other two were lost.
        SchemaCase{"NamesThatDifferInCaseOnly",
                   Source::Csv,
                   "SX,SY,EX,EY,Name,NAME,name\n0,0,3,4,a1,b1,c1\n1,1,4,5,a2,b2,c2\n",
                   "Integer,Integer,Integer,Integer,String,String,String",
                   {},
                   kTableXY,
                   {"SX", "SY", "EX", "EY", "Name", "NAME_1", "name_2"},
                   {{"0", "0", "3", "4", "a1", "b1", "c1"}, {"1", "1", "4", "5", "a2", "b2", "c2"}},
                   same({"SX", "SY", "EX", "EY", "Name"}) +
                       linegen::FieldNameMap{"NAME,NAME_1", "name,name_2"},
                   {copiedAs("NAME", "NAME_1", kTwin), copiedAs("name", "name_2", kTwin)},
                   {{"Dist_2D", 5}}},
        // A suffix never takes an input field's name; a ten-byte name makes room for it.
        SchemaCase{
            "SuffixesAvoidTakenNames",
            Source::Csv,
            "SX,SY,EX,EY,Code,CODE,Code_1,ABCDEFGHIJ,abcdefghij\n0,0,3,4,1,2,3,4,5\n",
            "Integer,Integer,Integer,Integer,Integer,Integer,Integer,Integer,Integer",
            {},
            kTableXY,
            {"SX", "SY", "EX", "EY", "Code", "CODE_2", "Code_1", "ABCDEFGHIJ", "abcdefgh_1"},
            {{"0", "0", "3", "4", "1", "2", "3", "4", "5"}},
            same({"SX", "SY", "EX", "EY", "Code"}) +
                linegen::FieldNameMap{"CODE,CODE_2", "Code_1,Code_1", "ABCDEFGHIJ,ABCDEFGHIJ",
                                      "abcdefghij,abcdefgh_1"},
            {copiedAs("CODE", "CODE_2", kTwin), copiedAs("abcdefghij", "abcdefgh_1", kTwin)}},
        // GDAL's CSV reader keeps a repeated header as two fields of one name.
        SchemaCase{"RepeatedHeader",
                   Source::Csv,
                   "SX,SY,EX,EY,a,a\n0,0,3,4,1,2\n",
                   "Integer,Integer,Integer,Integer,Integer,Integer",
                   {},
                   kTableXY,
                   {"SX", "SY", "EX", "EY", "a", "a_1"},
                   {{"0", "0", "3", "4", "1", "2"}},
                   same({"SX", "SY", "EX", "EY", "a"}) + linegen::FieldNameMap{"a,a_1"},
                   {copiedAs("a", "a_1", kTwin)}},
        // Before, the map split "Depth,metres,Depth,metr" at its first comma and every row failed.
        SchemaCase{"CommasInNames",
                   Source::Csv,
                   "SX,SY,EX,EY,\"Depth,metres\",\"a,b\",a_b\n0,0,3,4,7,8,9\n",
                   "Integer,Integer,Integer,Integer,Integer,Integer,Integer",
                   {},
                   kTableXY,
                   {"SX", "SY", "EX", "EY", "Depth_metr", "a_b_1", "a_b"},
                   {{"0", "0", "3", "4", "7", "8", "9"}},
                   same({"SX", "SY", "EX", "EY"}) +
                       linegen::FieldNameMap{"Depth,metres,Depth_metr", "a,b,a_b_1", "a_b,a_b"},
                   {copiedAs("Depth,metres", "Depth_metr",
                             "a dBASE name holds at most 10 bytes, and " + kComma),
                    copiedAs("a,b", "a_b_1", "\"a_b\" is another field's name, and " + kComma)}},
        // A cut that ends in a blank: dBASE keeps no blank at the end of a name, so the blank
        // goes too, and the values arrive under the name the output has. Names the same after
        // the cut are shortened further, each told.
        SchemaCase{
            "CutsEndingInABlankOrTheSameAsAnother",
            Source::Csv,
            "SX,SY,EX,EY,Gemarkung Ost,Rechtswert Start,Rechtswert Ende\n"
            "0,0,3,4,Nord,512000,512030\n",
            "Integer,Integer,Integer,Integer,String,Integer,Integer",
            {},
            kTableXY,
            {"SX", "SY", "EX", "EY", "Gemarkung", "Rechtswert", "Rechtswer"},
            {{"0", "0", "3", "4", "Nord", "512000", "512030"}},
            same({"SX", "SY", "EX", "EY"}) + linegen::FieldNameMap{"Gemarkung Ost,Gemarkung",
                                                                   "Rechtswert Start,Rechtswert",
                                                                   "Rechtswert Ende,Rechtswer"},
            {copiedAs("Gemarkung Ost", "Gemarkung",
                      "a dBASE name holds at most 10 bytes and ends in no blank"),
             copiedAs("Rechtswert Start", "Rechtswert", "a dBASE name holds at most 10 bytes"),
             copiedAs("Rechtswert Ende", "Rechtswer",
                      "a dBASE name holds at most 10 bytes, and \"Rechtswert\" is another "
                      "field's name")}},
        // The choice "X" reads X, not the x the case-blind lookup finds first.
        SchemaCase{"CoordinateChoiceOfACaseTwin",
                   Source::Csv,
                   "SX,SY,x,X,EY\n0,0,100,3,4\n",
                   "Integer,Integer,Integer,Integer,Integer",
                   {},
                   {"SX", "SY", "[None]", "X", "EY", "[None]"},
                   {"SX", "SY", "x", "X_1", "EY"},
                   {{"0", "0", "100", "3", "4"}},
                   same({"SX", "SY", "x"}) + linegen::FieldNameMap{"X,X_1", "EY,EY"},
                   {copiedAs("X", "X_1", kTwin)},
                   {{"To_X", 3}, {"Dist_2D", 5}}},
        // The table's own "OID" (the host's record numbers) passes silently; columns of the file
        // that bear reserved names are named.
        SchemaCase{"TableColumnsWithReservedNames",
                   Source::Csv,
                   "OID,SX,SY,SZ,EX,EY,EZ,Shape,from_z,Note\n9,0,0,0,3,4,12,round,77,n\n",
                   "Integer,Integer,Integer,Integer,Integer,Integer,Integer,String,Integer,String",
                   {},
                   {"SX", "SY", "SZ", "EX", "EY", "EZ"},
                   {"SX", "SY", "SZ", "EX", "EY", "EZ", "Note"},
                   {{"0", "0", "0", "3", "4", "12", "n"}},
                   same({"SX", "SY", "SZ", "EX", "EY", "EZ", "Note"}),
                   {notCopied("OID", kReservedId),
                    notCopied("Shape", "the name is reserved for the output's geometry"),
                    notCopied("from_z", "the computed From_Z takes its place")},
                   {{"Dist_3D", 13}, {"From_Z", 0}}},
        // Before, "oid" and "fid" were left out of the schema but copied all the same, and the
        // run failed at its first record.
        SchemaCase{"PointAttributesWithReservedNames",
                   Source::MemoryPoints,
                   "",
                   "",
                   points({{"oid", OFTInteger},
                           {"fid", OFTInteger},
                           {"SHAPE", OFTString},
                           {"Name", OFTString}},
                          {{"10", "20", "sq", "p"}, {"11", "21", "ci", "q"}}),
                   kPointXY,
                   {"TX", "TY", "Name"},
                   {{"3", "4", "p"}, {"4", "4", "q"}},
                   same({"TX", "TY", "Name"}),
                   {notCopied("oid", kReservedId), notCopied("fid", kReservedId),
                    notCopied("SHAPE", "the name is reserved for the output's geometry")},
                   {{"To_X", 3}, {"Dist_2D", 5}}},
        // A result name the computed field replaces is named; one it does not (no Z) keeps its
        // values, and a text "to_x" no longer meets the number written over it.
        SchemaCase{"PointAttributesWithResultNames",
                   Source::MemoryPoints,
                   "",
                   "",
                   points({{"to_x", OFTString}, {"From_Z", OFTInteger}}, {{"east", "5"}}),
                   kPointXY,
                   {"TX", "TY", "From_Z"},
                   {{"3", "4", "5"}},
                   same({"TX", "TY", "From_Z"}),
                   {notCopied("to_x", "the computed To_X takes its place")},
                   {{"To_X", 3}}},
        // A GeoPackage's "fid" is a column of the file, so its passing is named.
        SchemaCase{"GeoPackageIdentifierColumn",
                   Source::GpkgPoints,
                   "",
                   "",
                   points({{"Name", OFTString}}, {{"p"}}),
                   kPointXY,
                   {"TX", "TY", "Name"},
                   {{"3", "4", "p"}},
                   same({"TX", "TY", "Name"}),
                   {notCopied("fid",
                              "it is the input's object id, and the output numbers its "
                              "lines itself")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the store names a field otherwise than asked, the name map takes the name the output has,
// field by field in order, and a created class that does not hold the fields asked for fails.
TEST(OutputNames, TheMapTakesTheNamesTheStoreGave) {
    const auto list = [](std::vector<std::pair<std::string, host::FieldType>> fields) {
        auto out = std::make_shared<host::Fields>();
        for (const auto& [name, type] : fields)
            out->AddField(std::make_shared<host::Field>(name, type));
        return out;
    };
    const auto planned = list({{"Shape", host::kFieldGeometry},
                               {"Name", host::kFieldString},
                               {"Depth m", host::kFieldDouble},
                               {"Dist_2D", host::kFieldDouble}});
    const auto created = list({{"FID", host::kFieldOID},
                               {"Shape", host::kFieldGeometry},
                               {"Name", host::kFieldString},
                               {"Depth_m", host::kFieldDouble},
                               {"Dist_2D", host::kFieldDouble}});
    linegen::FieldNameMap map{"Name,Name", "Depth metres,depth m"};
    linegen::takeCreatedNames(*planned, *created, map);
    EXPECT_EQ(map, (linegen::FieldNameMap{"Name,Name", "Depth metres,Depth_m"}));

    const auto fewer = list({{"FID", host::kFieldOID}, {"Name", host::kFieldString}});
    EXPECT_THROW(linegen::takeCreatedNames(*planned, *fewer, map), host::HostError);
}

}  // namespace
