// Every value arrives as read, or the run says so: the program runs as a subprocess over real
// sources, and the output is read back with plain GDAL and with pyshp. A format limit that
// changes a value is told with its field and count; a value its field cannot hold fails the run
// naming the record, the field and the value; a field list the format cannot hold is refused
// before any file exists.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/pyshp_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Two parameterised suites run the program on small sources built here. The first expects exit
// status 0, the notices a case lists, and chosen values as GDAL and pyshp read them, each looked
// up by record and field name. The second expects exit status 1 and certain words on standard
// error, and for refusals made early, that no output file exists. CSV sources get a .csvt only
// when types are given, and are otherwise typed by detection; GeoPackage sources serve for column
// types such as binary and single precision. Each run comes after its source is written into the
// case's own directory.
void csv(const test::TempDir& d, const std::string& rows, const std::string& types = "") {
    test::writeFile(d.file("in.csv"), rows);
    if (!types.empty()) test::writeFile(d.file("in.csvt"), types + "\n");
}

const Args kTable = {"--table", "in.csv", "--input", "in",     "--from-x", "SX",        "--from-y",
                     "SY",      "--to-x", "EX",      "--to-y", "EY",       "--records", "all"};
// Both start coordinates come from the point geometry, so only the end needs columns, TX and TY.
const Args kPoints = {"--layer", "pts.gpkg", "--input",   "pts",    "--from-x",
                      "[Shape]", "--from-y", "[Shape]",   "--to-x", "TX",
                      "--to-y",  "TY",       "--records", "all"};

// A GeoPackage point layer pts with TX = 3, TY = 4 (the line is 5 long) and `extra` fields.
void points(const test::TempDir& d, std::vector<test::FixtureField> extra,
            const std::vector<std::vector<std::optional<std::string>>>& values) {
    test::VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    fx.fields = {{"TX", OFTInteger}, {"TY", OFTInteger}};
    // The extra fields go behind TX and TY, so the values of a row must be joined in the same
    // order below.
    fx.fields.insert(fx.fields.end(), extra.begin(), extra.end());
    for (const auto& v : values) {
        // Callers pass only the values of their extra fields; 3 and 4 are put in front here. An
        // empty list therefore still makes a row, with just TX and TY given.
        test::FixtureRow row{{"3", "4"}, "POINT (0 0)"};
        row.values.insert(row.values.end(), v.begin(), v.end());
        fx.rows.push_back(row);
    }
    test::writeFixture("GPKG", d.file("pts.gpkg"), fx);
}

// The output's values by field name, record by record, as plain GDAL reads them. Whole-number
// columns 19 or 20 digits wide are typed from their values (GDAL's ADJUST_TYPE), else GDAL would
// read them as doubles.
std::vector<std::map<std::string, std::string>> gdalRecords(const std::string& shp) {
    // Open finds a driver only among those registered. Calling this again for a later case does no
    // harm, as GDAL does not register a driver twice.
    GDALAllRegister();
    const char* const options[] = {"ADJUST_TYPE=YES", nullptr};
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(shp.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options));
    // Open returns null when it fails; the exception makes the case fail with the path instead of
    // going on to a null dataset.
    if (!ds) throw std::runtime_error("GDAL cannot open " + shp);
    std::vector<std::map<std::string, std::string>> out;
    for (auto& feature : *ds->GetLayer(0)) {
        auto& record = out.emplace_back();
        for (int i = 0; i < feature->GetFieldCount(); ++i) {
            // GDAL formats a real with the decimals its field declares, which is why the expected
            // texts end in rows of zeros. The "<null>" mark keeps a null apart from an empty text.
            record[feature->GetFieldDefnRef(i)->GetNameRef()] =
                feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "<null>";
        }
    }
    return out;
}

std::vector<std::map<std::string, std::string>> pyshpRecords(const std::string& shp) {
    const auto py = test::readWithPyshp(shp);
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : py.records) {
        auto& record = out.emplace_back();
        // Names and values are paired by position, and at() throws if a record is shorter than the
        // field list.
        for (std::size_t i = 0; i < py.fields.size(); ++i)
            record[py.fields[i].name] = r.values.at(i);
    }
    return out;
}

// One field's value in one record: as GDAL and as pyshp give it.
struct Expected {
    // Counted from 0, whereas the object ids in the failure messages below count from 1: record 1
    // here is the second row, whose message would say object id 2.
    std::size_t record;
    std::string field;
    // The two texts differ in form for the same number: GDAL pads to the field's decimals, as in
    // 512030.000000000000000, and pyshp's value is Python's own text for it, 512030.0.
    std::string gdal;
    std::string pyshp;
};

struct ValueCase {
    const char* name;
    std::function<void(const test::TempDir&)> write;
    Args args;
    std::vector<Expected> values;
    std::vector<std::string> notices;  // whole lines of standard error, in order
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ProgramValues : public ::testing::TestWithParam<ValueCase> {
protected:
    test::TempDir dir;
};

TEST_P(ProgramValues, ArriveAsReadOrTheLimitIsTold) {
    const ValueCase& c = GetParam();
    c.write(dir);
    const auto r = test::runToOutput(c.args, "lines.shp", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();

    if (auto missing = test::missingLineInOrder(r.err, c.notices)) {
        FAIL() << "no line \"" << *missing << "\" in\n" << r.err;
    }
    // A case that lists no notices demands silence, so a limit reported where nothing was changed
    // fails it. The GeoPackage cases can't use this, because their fid column always brings a
    // notice.
    if (c.notices.empty()) {
        EXPECT_EQ(r.err, "");
    }

    const auto gdal = gdalRecords(dir.file("lines.shp"));
    const auto py = pyshpRecords(dir.file("lines.shp"));
    for (const Expected& e : c.values) {
        SCOPED_TRACE(e.field + " of record " + std::to_string(e.record));
        // Operator [] on the record lists is unchecked, so a short output has to stop the test
        // here. A missing field needs no such guard, since at() throws.
        ASSERT_LT(e.record, gdal.size());
        ASSERT_LT(e.record, py.size());
        EXPECT_EQ(gdal[e.record].at(e.field), e.gdal) << "GDAL";
        EXPECT_EQ(py[e.record].at(e.field), e.pyshp) << "pyshp";
    }
}

std::string lateDecimalsCsv() {
    // Past GDAL's default of one megabyte of type detection, the last row holds decimals; a wide
    // text column keeps the rows few.
    const std::string pad(200, 'p');
    std::string rows = "ID,SX,SY,EX,EY,Pad\n";
    int id = 0;
    // Each row is about 236 bytes, so some 5,100 rows are made. 1,200,000 bytes is past a megabyte
    // whether it is counted as 1,000,000 or as 1,048,576.
    while (rows.size() < 1'200'000)
        rows += std::to_string(++id) + ",512000,5402000,512030,5402040," + pad + "\n";
    // The last line runs 30.75 east and 40 north, so its length is the root of 945.5625 + 1600, or
    // 50.4536. Losing the .75 would give 50, the same as the rows before it.
    return rows + std::to_string(++id) + ",512000,5402000,512030.75,5402040," + pad + "\n";
}

const std::size_t kLateRows = [] {
    const std::string rows = lateDecimalsCsv();
    // Every line ends in a newline, the header too, so one is taken off. kLateRows - 1 is then the
    // index of the row with the decimals.
    return static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n') - 1);
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramValues,
    ::testing::Values(
        ValueCase{"DecimalsPastTheFirstMegabyte",
                  [](const test::TempDir& d) { csv(d, lateDecimalsCsv()); },
                  kTable,
                  {{0, "EX", "512030.000000000000000", "512030.0"},
                   {kLateRows - 1, "EX", "512030.750000000000000", "512030.75"},
                   {kLateRows - 1, "To_X", "512030.750000", "512030.75"},
                   {kLateRows - 1, "Dist_2D", "50.453567763", "50.453567762845076"}},
                  {}},
        // Reals of no declared width in the magnitudes of Web Mercator metres and beyond, from a
        // CSV typed by detection and a GeoPackage's Real and Float32 columns.
        ValueCase{"WebMercatorMetresOfNoDeclaredWidth",
                  [](const test::TempDir& d) {
                      // -13627665.27 has no exact binary form, so 15 decimals show the nearest
                      // double, -13627665.269999999552965, while pyshp shows the short text. For
                      // SY, GDAL's 15 decimals round to 0.123456789012346, and only pyshp's text
                      // shows that all 17 digits were stored.
                      csv(d,
                          "ID,SX,SY,EX,EY\n1,-13627665.27,4547675.35,-13626000.5,4548000.25\n"
                          "2,-20037508.342789244,0.12345678901234566,331449281,1\n");
                  },
                  kTable,
                  {{0, "SX", "-13627665.269999999552965", "-13627665.27"},
                   {0, "From_X", "-13627665.270000", "-13627665.27"},
                   {1, "SX", "-20037508.342789243906736", "-20037508.342789244"},
                   {1, "SY", "0.123456789012346", "0.12345678901234566"},
                   {1, "EX", "331449281.000000000000000", "331449281.0"}},
                  {}},
        ValueCase{"GeoPackageRealsAndSinglesOfEveryMagnitude",
                  [](const test::TempDir& d) {
                      // 1234567 is below 2^24, so single precision holds it exactly. 0.1 is not
                      // exact there: widened to a double it is about 0.1000000015, and the output
                      // must still read as 0.1.
                      points(d, {{"big", OFTReal}, {"f", OFTReal, OFSTFloat32}},
                             {{"331449281", "1234567"}, {"-13627665.27", "0.1"}});
                  },
                  kPoints,
                  {{0, "big", "331449281.000000000000000", "331449281.0"},
                   {0, "f", "1234567.000000", "1234567.0"},
                   {1, "big", "-13627665.269999999552965", "-13627665.27"},
                   {1, "f", "0.100000", "0.1"}},
                  {"quorvane: input field \"fid\" is not copied: it is the input's object id, "
                   "and the output numbers its lines itself"}},
        ValueCase{"SixtyFourBitIntegersKeepEveryDigit",
                  [](const test::TempDir& d) {
                      // The values start at 2^62, where neighbouring doubles are 1024 apart.
                      // Passing through a double would make all five the same number, so the
                      // differing last digits show that they stay integers throughout.
                      points(d, {{"big", OFTInteger64}},
                             {{"4611686018427387904"},
                              {"4611686018427387905"},
                              {"4611686018427387906"},
                              {"4611686018427387907"},
                              {"4611686018427387908"}});
                  },
                  kPoints,
                  {{0, "big", "4611686018427387904", "4611686018427387904"},
                   {1, "big", "4611686018427387905", "4611686018427387905"},
                   {4, "big", "4611686018427387908", "4611686018427387908"}},
                  {"quorvane: input field \"fid\" is not copied: it is the input's object id, "
                   "and the output numbers its lines itself"}},
        ValueCase{"ATimeIsTextADateTimeLosesItsTimeAndSaysSo",
                  [](const test::TempDir& d) {
                      // Three date-times are written but the notice counts 2: the middle one is at
                      // midnight and loses nothing. The T column holds times without a date and
                      // comes through whole, as text.
                      csv(d,
                          "SX,SY,EX,EY,T,DT\n0,0,3,4,18:30:05,2020-01-02 06:00:00\n"
                          "0,0,3,4,07:15:00,2020-01-03 00:00:00\n0,0,3,4,23:59:59,"
                          "2020-01-04 23:00:00\n");
                  },
                  kTable,
                  {{0, "T", "18:30:05", "18:30:05"},
                   {2, "T", "23:59:59", "23:59:59"},
                   {0, "DT", "2020/01/02", "datetime.date(2020, 1, 2)"},
                   {1, "DT", "2020/01/03", "datetime.date(2020, 1, 3)"}},
                  {"quorvane: field DT of lines.shp: 2 date-times written without the time of "
                   "day, which a dBASE date does not hold"}},
        ValueCase{"TextPast254BytesIsCutAndSaysSo",
                  [](const test::TempDir& d) {
                      // The second text is 253 letters and a two-byte é, 255 bytes in all. A cut
                      // at 254 would split the é, so the whole character goes and 253 bytes
                      // remain. Ålesund is short and must arrive unchanged, so the notice counts 2
                      // texts.
                      csv(d, "SX,SY,EX,EY,Note\n0,0,3,4," + std::string(300, 'x') + "\n0,0,3,4," +
                                 std::string(253, 'a') + "\xC3\xA9\n0,0,3,4,Ålesund\n");
                  },
                  kTable,
                  {{0, "Note", std::string(254, 'x'), std::string(254, 'x')},
                   {1, "Note", std::string(253, 'a'), std::string(253, 'a')},
                   {2, "Note", "Ålesund", "Ålesund"}},
                  {"quorvane: field Note of lines.shp: 2 texts cut to 254 bytes, the most a dBASE "
                   "text field holds"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::function<void(const test::TempDir&)> write;
    Args args;
    std::vector<std::string> words;  // in standard error
    bool filesMade;                  // false: refused before any file of the output exists
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ProgramValueFailures : public ::testing::TestWithParam<FailureCase> {
protected:
    test::TempDir dir;
};

TEST_P(ProgramValueFailures, NameTheRecordTheFieldAndTheValue) {
    const FailureCase& c = GetParam();
    c.write(dir);
    const auto r = test::runToOutput(c.args, "lines.shp", dir.path());
    // This does not stop the test, so a wrong exit status is still followed by the check of the
    // messages.
    EXPECT_EQ(r.status, 1) << r.describe();
    // The words may stand anywhere in standard error and in any order, unlike the notices of the
    // first suite, which are whole lines in sequence.
    for (const auto& w : c.words) EXPECT_NE(r.err.find(w), std::string::npos) << w << "\n" << r.err;
    // Checked only for cases refused up front. Where filesMade is true, the test says nothing
    // about what the failed run leaves in the directory.
    if (!c.filesMade) {
        for (const auto& e : fs::directory_iterator(dir.path())) {
            // Comparing the stem catches lines.shp, lines.dbf and other companions with one
            // extension, not just the main file.
            EXPECT_NE(e.path().stem().string(), "lines") << e.path() << " exists";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramValueFailures,
    ::testing::Values(
        FailureCase{"WiderThanItsDeclaredField",
                    [](const test::TempDir& d) {
                        // Real(5.2) is 5 characters wide with 2 decimals. 12.5 becomes 12.50 and
                        // just fits; 123456.7 would need 9. The good first row means that the
                        // message has to name record 2.
                        csv(d, "SX,SY,EX,EY,DEPTH\n0,0,3,4,12.5\n0,0,3,4,123456.7\n",
                            "Real,Real,Real,Real,Real(5.2)");
                    },
                    kTable,
                    {"the value 123456.7 does not fit field DEPTH", "(record with object id 2)"},
                    true},
        FailureCase{"HugeInADoubleOfNoDeclaredWidth",
                    [](const test::TempDir& d) { csv(d, "SX,SY,EX,EY,R\n0,0,3,4,1e30\n"); },
                    kTable,
                    {"the value 1e+30 does not fit field R", "(record with object id 1)"},
                    true},
        // A .csvt type the text does not fit: the driver would give 512030 and null.
        FailureCase{"CsvtIntegerOfAFraction",
                    [](const test::TempDir& d) {
                        // 7 is a proper integer, so the first row passes and the failure belongs
                        // to record 2. The second expected text is GDAL's own warning, which the
                        // program must pass on with its message.
                        csv(d, "SX,SY,EX,EY,A\n0,0,3,4,7\n0,0,3,4,512030.75\n",
                            "Real,Real,Real,Real,Integer");
                    },
                    kTable,
                    {"The record with object id 2 does not read as the source holds it",
                     "Value '512030.75' of field in.A parsed incompletely"},
                    true},
        FailureCase{"CsvtRealOfAWord",
                    [](const test::TempDir& d) {
                        // A word has no leading number to read, so GDAL words its warning
                        // differently from the one for a fraction, and the case expects that other
                        // text.
                        csv(d, "SX,SY,EX,EY,R\n0,0,3,4,abc\n", "Real,Real,Real,Real,Real");
                    },
                    kTable,
                    {"The record with object id 1 does not read as the source holds it",
                     "Invalid value type found in record 1 for field R"},
                    true},
        FailureCase{"TextThatIsNoUtf8",
                    [](const test::TempDir& d) {
                        // In UTF-8 the byte E9 opens a three-byte character, but a line end
                        // follows it, so the text is invalid. The message must show the byte as
                        // the four characters \xE9.
                        csv(d, "SX,SY,EX,EY,Name\n0,0,3,4,ok\n0,0,3,4,Caf\xE9\n");
                    },
                    kTable,
                    {"\"Caf\\xE9\" cannot be written to field Name", "not UTF-8",
                     "(record with object id 2)"},
                    true},
        FailureCase{"ABlobField",
                    [](const test::TempDir& d) {
                        // The one row gives no value for Photo: the refusal depends on the field's
                        // type and comes before any output file is made.
                        points(d, {{"Photo", OFTBinary}}, {{}});
                    },
                    kPoints,
                    {"The field Photo holds binary data (a BLOB)"},
                    false},
        FailureCase{"MoreFieldsThanDbaseReadersTake",
                    [](const test::TempDir& d) {
                        std::string header = "SX,SY,EX,EY", row = "0,0,3,4";
                        // The header and the row grow together, so the file stays well formed with
                        // 4 + 10000 = 10004 columns. The expected message says 10009, as the
                        // output adds five fields of its own to the copied ones.
                        for (int k = 0; k < 10000; ++k) {
                            header += ",c" + std::to_string(k);
                            row += ",1";
                        }
                        csv(d, header + "\n" + row + "\n");
                    },
                    kTable,
                    {"The output would have 10009 attribute fields", "at most 255"},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
