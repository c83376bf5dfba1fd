// Sources whose text is not UTF-8: the program runs as a subprocess over files whose bytes the
// test writes (a spreadsheet's Latin-1 or Windows-1252 CSV, a shapefile with and without a .cpg),
// and the output is read back with plain GDAL. Named with --encoding or a map document's
// "encoding", values and field names arrive in UTF-8; without it the first text that is not UTF-8
// fails its record, saying how to name the encoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test::Args;
using test::operator+;
using test::readFile;
using ::testing::HasSubstr;

const std::string kProgram = QUORVANE_BINARY_DIR "/bin/quorvane";

// A spreadsheet's export: semicolons, decimal commas, a header and values with accents, in the
// bytes of a one-byte encoding. "Höhe" is H\xF6he in both Latin-1 and Windows-1252.
const std::string kLatin1Csv =
    "ID;Ort;H\xF6he;SX;SY;EX;EY\n"
    "1;M\xFCnchen;519,5;0;0;3;4\n"
    "2;K\xF6ln Stra\xDF"
    "e;37,25;1,5;2;4,5;6\n";
// The same with the euro sign, which Windows-1252 has at 0x80 and Latin-1 has not.
const std::string kCp1252Csv =
    "ID;Ort;Preis;SX;SY;EX;EY\n"
    "1;Gen\xE8ve;5 \x80;0;0;3;4\n";

const Args kChoices = {"--from-x", "SX", "--from-y", "SY", "--to-x", "EX", "--to-y", "EY"};

struct Value {
    std::size_t record;
    std::string field;
    std::string text;
};

struct Number {
    std::size_t record;
    std::string field;
    double value;
};

struct RecodeCase {
    const char* name;
    std::string csv;
    Args encoding;  // the options before --table
    std::vector<std::string> fields;
    std::vector<Value> values;
    std::vector<Number> numbers{};
};

void PrintTo(const RecodeCase& c, std::ostream* os) { *os << c.name; }

class Recoded : public ::testing::TestWithParam<RecodeCase> {
protected:
    test::TempDir dir;
};

TEST_P(Recoded, ValuesAndNamesArriveInUtf8) {
    const RecodeCase& c = GetParam();
    test::writeFile(dir.file("in.csv"), c.csv);
    const auto r = test::runToOutput(c.encoding + Args{"--table", "in.csv"} + kChoices, "lines.shp",
                                     dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.err, "");

    const test::LayerInfo out = test::readShapefile(dir.file("lines.shp"));
    for (const std::string& field : c.fields) EXPECT_TRUE(out.hasField(field)) << field;
    for (const Value& v : c.values) {
        SCOPED_TRACE(v.field + " of record " + std::to_string(v.record));
        ASSERT_LT(v.record, out.features.size());
        EXPECT_EQ(out.features[v.record].text(v.field), v.text);
    }
    for (const Number& v : c.numbers) {
        SCOPED_TRACE(v.field + " of record " + std::to_string(v.record));
        ASSERT_LT(v.record, out.features.size());
        EXPECT_EQ(out.features[v.record].number(v.field), v.value);
    }
    EXPECT_EQ(readFile(dir.file("lines.cpg")), "UTF-8");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Recoded,
    ::testing::Values(
        RecodeCase{"Latin1",
                   kLatin1Csv,
                   {"--encoding", "ISO-8859-1"},
                   {"Ort", "Höhe"},
                   {{0, "Ort", "München"}, {1, "Ort", "Köln Straße"}},
                   {{0, "Höhe", 519.5}, {1, "Höhe", 37.25}, {1, "From_X", 1.5}, {1, "To_X", 4.5}}},
        RecodeCase{"Windows1252HasTheEuroSign",
                   kCp1252Csv,
                   {"--encoding", "CP1252"},
                   {"Preis"},
                   {{0, "Ort", "Genève"}, {0, "Preis", "5 €"}}},
        // A later --encoding holds for the sources after it.
        RecodeCase{"TheLastEncodingBeforeTheSourceHolds",
                   kCp1252Csv,
                   {"--encoding", "ISO-8859-1", "--encoding", "WINDOWS-1252"},
                   {"Preis"},
                   {{0, "Preis", "5 €"}}}));

class Encodings : public ::testing::Test {
protected:
    test::ProgramResult run(const Args& args) const {
        return test::runProgram(kProgram, args, dir.path());
    }
    test::TempDir dir;
};

TEST_F(Encodings, WithoutTheOptionTheFirstTextNotUtf8FailsItsRecordNamingEverything) {
    test::writeFile(dir.file("in.csv"),
                    "ID;Ort;SX;SY;EX;EY\n1;Berg;0;0;3;4\n2;M\xFCnchen;0;0;3;4\n");
    const auto r = run(Args{"run", "--table", "in.csv"} + kChoices + Args{"--output", "l.shp"});
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_THAT(r.err, HasSubstr("the value \"M\\xFCnchen\" cannot be written to field Ort: it is "
                                 "not UTF-8 text (byte 2)"));
    EXPECT_THAT(r.err, HasSubstr("if the source is in another encoding, name it with --encoding, "
                                 "e.g. --encoding CP1252"));
    EXPECT_THAT(r.err, HasSubstr("(record with object id 2)"));

    // A header that is not UTF-8 is refused before the output is made, not written as it is.
    test::writeFile(dir.file("in.csv"), kLatin1Csv);
    const auto header =
        run(Args{"run", "--table", "in.csv"} + kChoices + Args{"--output", "h.shp"});
    EXPECT_EQ(header.status, 1) << header.describe();
    EXPECT_THAT(header.err,
                HasSubstr("The field name \"H\\xF6he\" is not UTF-8 text, and the shapefile's "
                          "text is UTF-8; if the source is in another encoding, name it with "
                          "--encoding"));
    EXPECT_FALSE(fs::exists(dir.file("h.dbf")));
}

TEST_F(Encodings, AByteTheEncodingDoesNotDefineFailsItsRecord) {
    test::writeFile(dir.file("in.csv"), "ID;Ort;SX;SY;EX;EY\n1;Bonn;0;0;3;4\n2;K\x81ln;0;0;3;4\n");
    const auto r = run(Args{"run", "--encoding", "CP1252", "--table", "in.csv"} + kChoices +
                       Args{"--output", "l.shp", "--skip-bad-records", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_THAT(r.err, HasSubstr("skipped the record with object id 2, field \"Ort\""));
    EXPECT_THAT(r.err, HasSubstr("the value \"K\\x81ln\" of field Ort is no CP1252 text: byte 2 "
                                 "(\\x81) is no character of CP1252"));
    const test::LayerInfo out = test::readShapefile(dir.file("l.shp"));
    ASSERT_EQ(out.features.size(), 1u);
    EXPECT_EQ(out.features[0].text("Ort"), "Bonn");
}

TEST_F(Encodings, WhatCannotApplyIsBadUsageBeforeAnythingIsOpened) {
    test::writeFile(dir.file("in.csv"), kCp1252Csv);
    test::VectorFixture fx;
    fx.layer = "g";
    fx.geometry = wkbPoint;
    fx.fields = {{"Ort", OFTString}};
    fx.rows = {{{"Genève"}, "POINT (1 2)"}};
    test::writeFixture("GPKG", dir.file("g.gpkg"), fx);
    test::writeFile(dir.file("bad.json"),
                    R"({"maps": [{"tables": [{"source": "in.csv", "encoding": "LATIN-ONE"}]}]})");
    struct Case {
        Args args;
        std::string says;
    } cases[] = {
        // The source does not exist: the name is refused before anything is opened.
        {{"run", "--encoding", "KLINGON", "--table", "none.csv"},
         "--encoding \"KLINGON\" is no encoding iconv knows"},
        {{"inputs", "--encoding", "CP1252//IGNORE", "--table", "in.csv"},
         "--encoding \"CP1252//IGNORE\" is no encoding iconv knows"},
        {{"inputs", "--table", "in.csv", "--encoding", "CP1252"},
         "--encoding CP1252 names the encoding of the --table and --layer sources after it; "
         "none follows it"},
        {{"inputs", "--encoding", "CP1252", "--layer", "g.gpkg"},
         "--layer g.gpkg (--encoding CP1252): Invalid procedure call or argument: the encoding "
         "CP1252 cannot apply: GDAL's GPKG driver reads the source's text in the encoding its "
         "format fixes"},
        {{"inputs", "--map", "bad.json"},
         "bad.json: maps[0].tables[0].encoding: expected an encoding iconv knows "
         "(\"ISO-8859-1\", \"CP1252\", …), found \"LATIN-ONE\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const auto r =
            run(c.args + (c.args[0] == "run" ? kChoices + Args{"--output", "l.shp"} : Args{}));
        EXPECT_EQ(r.status, 2) << r.describe();
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(dir.file("l.shp")));
}

TEST_F(Encodings, InputsListsTheNamesRecodedSourceBySource) {
    // A UTF-8 file before --encoding keeps its reading; the Latin-1 one after it is recoded, in
    // its field lists and in the note on a text column that holds numbers.
    test::writeFile(dir.file("utf8.csv"), "Straße,SX,SY,EX,EY\n1,0,0,3,4\n");
    test::writeFile(dir.file("in.csv"), kLatin1Csv +
                                            "3;Lyon;n\xE4"
                                            "chst;0;0;3;4\n");
    const auto r =
        run({"inputs", "--table", "utf8.csv", "--encoding", "ISO-8859-1", "--table", "in.csv"});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_THAT(r.out, HasSubstr("From X: \"Straße\", \"SX\""));
    EXPECT_THAT(r.out, HasSubstr("text column \"Höhe\" holds numbers, but the record with object "
                                 "id 3 holds \"nächst\", which made it text"));
}

TEST_F(Encodings, AMapDocumentsEncodingWorksAndIsSaved) {
    test::writeFile(dir.file("in.csv"), kCp1252Csv);
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    fx.fields = {{"TX", OFTInteger}, {"TY", OFTInteger}};
    fx.rows = {{{"3", "4"}, "POINT (0 0)"}};
    test::writeFixture("ESRI Shapefile", dir.file("pts.shp"), fx);
    test::writeFile(dir.file("map.json"), R"({"maps": [{"name": "Layers",
        "tables": [{"name": "prices", "source": "in.csv", "encoding": "CP1252"}],
        "layers": [{"name": "pts", "source": "pts.shp", "encoding": "ISO-8859-1"}]}]})");
    const auto r = run(Args{"run", "--map", "map.json", "--input", "prices"} + kChoices +
                       Args{"--output", "l.shp", "--save-map", "saved.json", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(test::readShapefile(dir.file("l.shp")).features.at(0).text("Preis"), "5 €");

    const auto saved = nlohmann::json::parse(readFile(dir.file("saved.json")));
    EXPECT_EQ(saved["maps"][0]["tables"][0]["encoding"], "CP1252");
    EXPECT_EQ(saved["maps"][0]["layers"][0]["encoding"], "ISO-8859-1");
    // The saved document reads the table as the first did.
    const auto again = run(Args{"run", "--map", "saved.json", "--input", "prices"} + kChoices +
                           Args{"--output", "m.shp", "--quiet"});
    ASSERT_EQ(again.status, 0) << again.describe();
    EXPECT_EQ(test::readShapefile(dir.file("m.shp")).features.at(0).text("Preis"), "5 €");
}

// A point shapefile "pts" whose DBF holds the names' bytes in one-byte encodings: with the .cpg
// GDAL writes when asked for ISO-8859-1, or raw with neither .cpg nor code page.
void oneByteShapefile(const test::TempDir& dir, bool cpg, const std::vector<std::string>& names) {
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    fx.fields = {{"Ort", OFTString}, {"TX", OFTInteger}, {"TY", OFTInteger}};
    for (const std::string& name : names) fx.rows.push_back({{name, "3", "4"}, "POINT (0 0)"});
    fx.layerOptions = {cpg ? "ENCODING=ISO-8859-1" : "ENCODING="};
    test::writeFixture("ESRI Shapefile", dir.file("pts.shp"), fx);
    if (!cpg) fs::remove(dir.file("pts.cpg"));  // GDAL writes an empty one
}

const Args kPointChoices = {"--input", "pts", "--from-x", "[Shape]", "--from-y", "[Shape]",
                            "--to-x",  "TX",  "--to-y",   "TY",      "--quiet"};

TEST_F(Encodings, AShapefileIsReadByItsCpgOrTheNameGiven) {
    struct Case {
        bool cpg;
        Args encoding;
        std::string name;  // as the fixture gives it to GDAL
    } cases[] = {{true, {}, "München"},
                 {true, {"--encoding", "CP1252"}, "München"},
                 {false, {"--encoding", "CP1252"}, "M\xFCnchen"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cpg ? "with" : "without") + " .cpg, " +
                     (c.encoding.empty() ? "no --encoding" : "--encoding CP1252"));
        test::TempDir here;
        oneByteShapefile(here, c.cpg, {c.name});
        ASSERT_EQ(fs::exists(here.file("pts.cpg")), c.cpg);
        ASSERT_NE(readFile(here.file("pts.dbf")).find("M\xFCnchen"), std::string::npos);
        const std::string out = "l" + std::to_string(++n) + ".shp";
        const auto r = test::runProgram(
            kProgram,
            Args{"run"} + c.encoding + Args{"--layer", "pts.shp", "--output", out} + kPointChoices,
            here.path());
        ASSERT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(test::readShapefile(here.file(out)).features.at(0).text("Ort"), "München");
    }
}

// GDAL warns of the first byte it cannot convert, once per process, and drops the next ones
// unseen: each of them must fail its record.
TEST_F(Encodings, EveryByteTheEncodingLacksInAShapefileFailsItsRecord) {
    oneByteShapefile(dir, false, {"Bonn", "K\x81ln", "D\x81ren", "Dahn"});
    const auto r = run(Args{"run", "--encoding", "CP1252", "--layer", "pts.shp", "--output",
                            "l.shp", "--skip-bad-records"} +
                       kPointChoices);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_THAT(r.err, HasSubstr("the value \"K\\x81ln\" of field Ort is no CP1252 text"));
    EXPECT_THAT(r.err, HasSubstr("the value \"D\\x81ren\" of field Ort is no CP1252 text"));
    const test::LayerInfo out = test::readShapefile(dir.file("l.shp"));
    ASSERT_EQ(out.features.size(), 2u);
    EXPECT_EQ(out.features[0].text("Ort"), "Bonn");
    EXPECT_EQ(out.features[1].text("Ort"), "Dahn");
}

}  // namespace
