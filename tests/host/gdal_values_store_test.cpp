// Values written through the shapefile store, read back from outside with plain GDAL and with
// pyshp: each arrives as it was set, is cut by a format limit that is then told, or fails naming
// the field and the value; a field list the format cannot hold is refused before any file exists.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/feature_workspace.h"
#include "host/field_objects.h"
#include "host/fields.h"
#include "host/geometry.h"
#include "host/notices.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/table.h"
#include "support/pyshp_reader.h"
#include "support/run_in_force.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Ref;
using host::Variant;

// Zero for length, precision or scale means the field declares none, and the store then picks the
// column itself: a double without a width becomes "N 24 15" in the cases below.
Ref<host::IField> field(const std::string& name, host::FieldType type, int length = 0,
                        int precision = 0, int scale = 0) {
    return std::make_shared<host::Field>(name, type, length, precision, scale);
}

// Puts the geometry field first and the attributes behind it, in the order given. The name "Shape"
// must match the one create passes, and the polyline type must match what aLine makes.
Ref<host::IFields> withShape(const std::vector<Ref<host::IField>>& attributes) {
    auto def = std::make_shared<host::GeometryDef>();
    def->SetGeometryType(host::kGeometryPolyline);
    auto shape = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
    shape->SetGeometryDef(def);
    auto list = std::make_shared<host::Fields>();
    list->AddField(shape);
    for (const auto& f : attributes) list->AddField(f);
    return list;
}

// The class is named "out" each time, so the files are out.shp and its companions, and each case
// needs a folder of its own. The workspace is let go on return; callers go on with the class
// alone.
Ref<host::IFeatureClass> create(const std::string& folder, const Ref<host::IFields>& fields) {
    auto workspace = host::gdal::newShapefileWorkspaceFactory()->OpenFromFile(folder, 0);
    return workspace.As<host::IFeatureWorkspace>()->CreateFeatureClass(
        "out", fields, nullptr, nullptr, host::kFeatureSimple, "Shape", " ");
}

// The features need a shape of the declared type. These tests check attributes only, so one short
// line serves for all records.
Ref<host::IPolyline> aLine() {
    auto l = std::make_shared<host::Polyline>();
    l->SetFromPoint(std::make_shared<host::Point>(0, 0, 0));
    l->SetToPoint(std::make_shared<host::Point>(3, 4, 0));
    return l;
}

// The notices told while it lives.
struct Notices {
    // The listener holds this object's address, so a Notices must stay where it was built and must
    // exist before the writing whose notices it is to catch.
    Notices() {
        run.context().noticeListener = [this](const std::string& t) { told.push_back(t); };
    }
    test::RunInForce run;
    std::vector<std::string> told;
};

// One record per value, all into the field `name`; the class is flushed and released.
void writeRecords(const std::string& folder, const Ref<host::IField>& f,
                  const std::vector<Variant>& values) {
    auto fc = create(folder, withShape({f}));
    auto cursor = fc->Insert(true);
    // One buffer serves all records, so each pass sets both the value and the shape again. Were a
    // record to share the buffer's later content, the values read back would differ from those
    // set.
    auto buffer = fc->CreateFeatureBuffer();
    for (const Variant& v : values) {
        // The index is looked up by name, because the class holds other fields beside the
        // attributes and the value's place among them is not fixed here.
        buffer->SetValue(fc->FindField(f->Name()), v);
        buffer->SetShape(aLine());
        cursor->InsertFeature(buffer);
    }
    // The explicit flush lets a write error surface as an exception here. The files are read back
    // only after this function has also released the cursor and the class.
    cursor->Flush();
}

// Attribute texts as plain GDAL reads them. Whole-number columns 19 or 20 digits wide are typed
// from their values (GDAL's ADJUST_TYPE), else GDAL would read them as doubles.
std::vector<std::optional<std::string>> gdalTexts(const std::string& shp) {
    // GDAL finds no driver before registration. Doing it here keeps this reader independent of
    // what the store has set up, and repeating it does no harm.
    GDALAllRegister();
    const char* const options[] = {"ADJUST_TYPE=YES", nullptr};
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(shp.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options));
    if (!ds) throw std::runtime_error("GDAL cannot open " + shp);
    std::vector<std::optional<std::string>> out;
    for (auto& feature : *ds->GetLayer(0)) {
        // Null is kept apart from empty text: it becomes nullopt, which the test prints as
        // "<null>". Index 0 is the only attribute, as OGR does not count the geometry among the
        // fields.
        if (feature->IsFieldSetAndNotNull(0)) {
            // GDAL owns the returned text and may reuse it at the next call, so it is copied at
            // once.
            out.push_back(std::string(feature->GetFieldAsString(0)));
        } else {
            out.push_back(std::nullopt);
        }
    }
    return out;
}

// Gives the first attribute of each record in pyshp's own text form, where null is "None" and a
// date reads like "datetime.date(2020, 1, 2)". at(0) throws if a record has no value.
std::vector<std::string> pyshpTexts(const std::string& shp) {
    std::vector<std::string> out;
    for (const auto& r : test::readWithPyshp(shp).records) out.push_back(r.values.at(0));
    return out;
}

// 4611686018427387904 lies far above 2^53, and doubles of this size stand 1024 apart. This value
// plus 1 or plus 4 would fall back to it if the store passed it through a double.
constexpr std::int64_t k2p62 = std::int64_t{1} << 62;

// The lists values, gdal and pyshp run in parallel, one entry per record. An empty dbfType leaves
// the column's type unchecked.
struct ValueCase {
    const char* name;
    Ref<host::IField> field;
    std::vector<Variant> values;
    std::vector<std::string> gdal;   // GDAL's text of each value
    std::vector<std::string> pyshp;  // pyshp's
    std::string dbfType = "";        // the dBASE type and width pyshp sees, "N 20 0"
};

// gtest finds this through the type's namespace and then shows the case name in its output;
// otherwise it would print the struct's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class StoreValues : public ::testing::TestWithParam<ValueCase> {};

// Writes the values of one case into a single column and reads them twice with independent
// readers. GDAL pads to the column's decimals while pyshp shows the number itself, so the expected
// texts differ although the file is one.
TEST_P(StoreValues, ArriveAsTheyWereSet) {
    const ValueCase& c = GetParam();
    test::TempDir dir;
    // Must stand before the writing, or a notice would go unheard and the last check below would
    // pass for nothing.
    Notices notices;
    writeRecords(dir.path(), c.field, c.values);
    const std::string shp = dir.file("out.shp");

    const auto gdal = gdalTexts(shp);
    // Stops here if the number of records differs, so that the loop does not index past the end of
    // the expected list.
    ASSERT_EQ(gdal.size(), c.gdal.size());
    for (std::size_t i = 0; i < gdal.size(); ++i) {
        EXPECT_EQ(gdal[i].value_or("<null>"), c.gdal[i]) << "GDAL, record " << i;
    }
    EXPECT_EQ(pyshpTexts(shp), c.pyshp);
    if (!c.dbfType.empty()) {
        const auto f = test::readWithPyshp(shp).fields.at(0);
        EXPECT_EQ(f.type + " " + std::to_string(f.width) + " " + std::to_string(f.decimals),
                  c.dbfType);
    }
    // These cases mark what passes without a notice. That includes a half written to a
    // whole-number column, such as 2.5, which arrives as 2.
    EXPECT_EQ(notices.told, std::vector<std::string>{}) << "nothing was changed";
}

// Halves go to the even neighbour in a column without decimals: 2.5 gives 2 and 3.5 gives 4. Width
// counts before declared decimals: 12.345 needs 6 characters, so a field of 6 and 2 stores it
// whole, though GDAL shows 12.35. In the 24-character column, 331449281 with 15 decimals would
// need 9 + 1 + 15 = 25, so decimals are dropped; -1.2345678901234567e22 takes a sign and 23
// digits, just 24. Dates are day numbers: 43832 is 2020-01-02. The case names become test names,
// so they must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreValues,
    ::testing::Values(
        // A 64-bit column is a double of no decimals: every digit of each value arrives.
        ValueCase{"WideIntegersKeepEveryDigit",
                  field("Id", host::kFieldDouble, 0, 20, 0),
                  {Variant(k2p62), Variant(k2p62 + 1), Variant(k2p62 + 4),
                   Variant(std::int64_t{-9223372036854775807 - 1}),
                   Variant(std::int64_t{9223372036854775807})},
                  {"4611686018427387904", "4611686018427387905", "4611686018427387908",
                   "-9223372036854775808", "9223372036854775807"},
                  {"4611686018427387904", "4611686018427387905", "4611686018427387908",
                   "-9223372036854775808", "9223372036854775807"},
                  "N 20 0"},
        ValueCase{"WideIntegerTextConvertsDigitByDigit",
                  field("Id", host::kFieldDouble, 0, 20, 0),
                  {Variant("4611686018427387907"), Variant(2.5), Variant(3.5)},
                  {"4611686018427387907", "2", "4"},
                  {"4611686018427387907", "2", "4"}},
        ValueCase{
            "DoublesOfNoDeclaredWidth",
            field("R", host::kFieldDouble),
            {Variant(512030.75), Variant(-9999999.5), Variant(0.1), Variant::null()},
            {"512030.750000000000000", "-9999999.500000000000000", "0.100000000000000", "<null>"},
            {"512030.75", "-9999999.5", "0.1", "None"},
            "N 24 15"},
        // More decimals than the field declares, where its width holds them: the value as it is.
        ValueCase{"DeclaredDecimalsGiveWayToDigitsTheWidthHolds",
                  field("R", host::kFieldDouble, 0, 6, 2),
                  {Variant(12.345), Variant(99.99), Variant(-9.99), Variant(-1.255)},
                  {"12.35", "99.99", "-9.99", "-1.25"},
                  {"12.345", "99.99", "-9.99", "-1.255"}},
        // Web Mercator and other values wider than 24 characters with 15 decimals: the decimals
        // that carry no digit of them give way.
        ValueCase{"UndeclaredDoublesOfEveryMagnitudeReadBackTheSame",
                  field("R", host::kFieldDouble),
                  {Variant(-13627665.27), Variant(331449281.0), Variant(0.12345678901234566),
                   Variant(1.0000000000000002), Variant(-20037508.342789244),
                   Variant(-1.2345678901234567e22)},
                  {"-13627665.269999999552965", "331449281.000000000000000", "0.123456789012346",
                   "1.000000000000000", "-20037508.342789243906736",
                   "-12345678901234567741440.000000000000000"},
                  {"-13627665.27", "331449281.0", "0.12345678901234566", "1.0000000000000002",
                   "-20037508.342789244", "-1.2345678901234568e+22"},
                  "N 24 15"},
        ValueCase{"SinglesOfNoDeclaredWidthAsFloats",
                  field("F", host::kFieldSingle),
                  {Variant(1234567.0f), Variant(0.1f), Variant(-123456.7f)},
                  {"1234567.000000", "0.100000", "-123456.700000"},
                  {"1234567.0", "0.1", "-123456.7"},
                  "N 13 6"},
        ValueCase{"TextUpTo254BytesAndUtf8",
                  field("T", host::kFieldString, 10),
                  {Variant(std::string(254, 'x')), Variant("Ålesund"), Variant("18:30:05")},
                  {std::string(254, 'x'), "Ålesund", "18:30:05"},
                  {std::string(254, 'x'), "Ålesund", "18:30:05"}},
        ValueCase{"DatesWithoutTime",
                  field("D", host::kFieldDate),
                  {Variant(host::Date{43832}), Variant("1999-12-31"), Variant(host::Date{2958465})},
                  {"2020/01/02", "1999/12/31", "9999/12/31"},
                  {"datetime.date(2020, 1, 2)", "datetime.date(1999, 12, 31)",
                   "datetime.date(9999, 12, 31)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Here values the format can hold only in part are written all the same, and the loss is told.
// Notices are summed by field and by kind of loss, so three records yield six lines and not one
// for each value.
TEST(StoreValues, FormatLimitsCutAndAreToldOncePerFieldAndKind) {
    test::TempDir dir;
    Notices notices;
    {
        // Each field meets one limit: Note is declared longer than dBASE text can be, When gets
        // times of day, Tiny has too few decimals for 1.5e-30, Coarse is too narrow for three
        // decimals, and Label gets empty text and outer blanks.
        auto fc = create(dir.path(), withShape({field("Note", host::kFieldString, 300),
                                                field("When", host::kFieldDate),
                                                field("Tiny", host::kFieldDouble),
                                                field("Coarse", host::kFieldDouble, 0, 5, 2),
                                                field("Label", host::kFieldString, 10)}));
        auto cursor = fc->Insert(true);
        auto buffer = fc->CreateFeatureBuffer();
        // With 253 letters before it, the text is 255 bytes, one too many. A cut at exactly 254
        // would leave half of the character and with it invalid UTF-8.
        const std::string e = "\xC3\xA9";  // é: two bytes that must stay together
        struct Row {
            std::string note;
            double when;
            double tiny;
            double coarse;
            std::string label;
        };
        // The rows mix values that lose something with others that don't, so the counts mean
        // something: 43832 has no time of day, a Tiny of 0 is a true zero, and 1.5 fits. Both
        // 12.345 and -9.875 need 6 characters where Coarse has 5.
        const Row rows[] = {{std::string(300, 'x'), 43832.25, 1.5e-30, 12.345, ""},
                            {std::string(253, 'a') + e, 43832, 0.5, 1.5, "north  "},
                            {"short", 43833.5, 0, -9.875, " south"}};
        for (const Row& r : rows) {
            buffer->SetValue(fc->FindField("Note"), Variant(r.note));
            buffer->SetValue(fc->FindField("When"), Variant(host::Date{r.when}));
            buffer->SetValue(fc->FindField("Tiny"), Variant(r.tiny));
            buffer->SetValue(fc->FindField("Coarse"), Variant(r.coarse));
            buffer->SetValue(fc->FindField("Label"), Variant(r.label));
            buffer->SetShape(aLine());
            cursor->InsertFeature(buffer);
        }
        // A total is known only when the features are flushed, so inserting must stay silent.
        EXPECT_EQ(notices.told, std::vector<std::string>{}) << "told when the features are flushed";
        cursor->Flush();
    }
    // The order is part of the check: fields as they stand in the list, and for Label first the
    // empty text, then the blanks. Two date-times count for When, 43832.25 and 43833.5.
    const std::vector<std::string> expected = {
        "field Note of out.shp: 2 texts cut to 254 bytes, the most a dBASE text field holds",
        "field When of out.shp: 2 date-times written without the time of day, which a dBASE "
        "date does not hold",
        "field Tiny of out.shp: 1 number other than 0 written as 0, too small for the field's 15 "
        "decimals",
        "field Coarse of out.shp: 2 numbers rounded to the field's 2 decimals: 5 characters hold "
        "no text that reads back as them",
        "field Label of out.shp: 1 empty text, which readers of a dBASE text field take for no "
        "value (null)",
        "field Label of out.shp: 2 texts beginning or ending in blanks, which readers of a dBASE "
        "text field drop"};
    // The class, cursor and buffer were released at the end of the block above, so a second
    // telling on release would show up as extra lines.
    EXPECT_EQ(notices.told, expected) << "once, at the flush, not again when released";

    const auto py = test::readWithPyshp(dir.file("out.shp"));
    // Stops the test if a record is absent, since the lines below index all three.
    ASSERT_EQ(py.records.size(), 3u);
    EXPECT_EQ(py.records[0].values[0], std::string(254, 'x'));
    EXPECT_EQ(py.records[1].values[0], std::string(253, 'a')) << "cut before the é, not inside";
    EXPECT_EQ(py.records[0].values[1], "datetime.date(2020, 1, 2)");
    // 43833.5 is noon on January 3rd. The time is dropped and not rounded, or the date would be
    // the 4th.
    EXPECT_EQ(py.records[2].values[1], "datetime.date(2020, 1, 3)");
    EXPECT_EQ(py.records[0].values[2], "0.0");
    EXPECT_EQ(py.records[1].values[2], "0.5");
    EXPECT_EQ(py.records[0].values[3], "12.35");
    EXPECT_EQ(py.records[1].values[3], "1.5");
    // -9.875 lies exactly between two texts of two decimals and goes to the even last digit,
    // giving -9.88, which just fills the 5 characters.
    EXPECT_EQ(py.records[2].values[3], "-9.88");
    EXPECT_EQ(py.records[1].values[4], "north");
    EXPECT_EQ(py.records[2].values[4], "south");
}

// A value whose meaning would be lost is refused, unlike the small losses above. The error comes
// already from SetValue, before any record is inserted, so the caller can tell which value was at
// fault.
TEST(StoreValues, AValueTheFieldCannotHoldFailsNamingTheFieldAndTheValue) {
    struct Case {
        const char* name;
        Ref<host::IField> field;
        Variant value;
        std::int32_t number;
        std::vector<std::string> words;
    };
    // Several values lie just past a limit. The date 2958466.5 falls on the day after 9999-12-31.
    // Twenty nines fit a column 20 wide but exceed 9223372036854775807. 1e25 needs 26 digits where
    // the column has 24 characters. 123456.7 needs 6 characters even without decimals, and its
    // field has 5. The text with a NUL is built with its length, 3, or it would end after the "a".
    const Case cases[] = {
        {"wider than its declared width",
         field("DEPTH", host::kFieldDouble, 0, 5, 2),
         Variant(123456.7),
         host::err::kOverflow,
         {"DEPTH", "123456.7", "5 characters"}},
        {"1e30 in a double of no declared width",
         field("R", host::kFieldDouble),
         Variant(1e30),
         host::err::kOverflow,
         {"field R", "1e+30"}},
        {"1e25 as well",
         field("R", host::kFieldDouble),
         Variant(1e25),
         host::err::kOverflow,
         {"1e+25"}},
        {"a whole number past 64 bits",
         field("Id", host::kFieldDouble, 0, 20, 0),
         Variant("99999999999999999999"),
         host::err::kOverflow,
         {"field Id", "99999999999999999999", "64-bit"}},
        {"an integer past 32 bits",
         field("I", host::kFieldInteger),
         Variant(std::int64_t{3000000000}),
         host::err::kOverflow,
         {"field I", "3000000000"}},
        {"text that is no UTF-8",
         field("T", host::kFieldString),
         Variant("Caf\xE9"),
         host::err::kInvalidArgument,
         {"field T", "\"Caf\\xE9\"", "UTF-8"}},
        {"text with a NUL",
         field("T", host::kFieldString),
         Variant(std::string("a\0b", 3)),
         host::err::kInvalidArgument,
         {"field T", "NUL"}},
        {"a date past the year 9999",
         field("D", host::kFieldDate),
         Variant(host::Date{2958466.5}),
         host::err::kOverflow,
         {"field D", "10000-01-01"}},
        {"text that is no number",
         field("R", host::kFieldDouble),
         Variant("12,5"),
         host::err::kTypeMismatch,
         {"field R", "12,5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Creating the class stays outside the try block: the field itself is valid, and an error
        // here must fail the test rather than pass for the refusal of the value.
        auto fc = create(dir.path(), withShape({c.field}));
        auto buffer = fc->CreateFeatureBuffer();
        try {
            buffer->SetValue(fc->FindField(c.field->Name()), c.value);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), c.number) << e.description();
            // The words are looked for one by one, so the message may be reworded as long as it
            // still names the field, the value and the limit.
            for (const auto& w : c.words) {
                EXPECT_NE(e.description().find(w), std::string::npos) << e.description();
            }
        }
    }
}

// The whole list is checked before anything is written. In the BLOB case a good field comes first,
// so a store that made the file and then added field by field would leave a file behind.
TEST(StoreSchema, AFieldListTheFormatCannotHoldIsRefusedBeforeAnyFile) {
    std::vector<Ref<host::IField>> many;
    for (int i = 0; i < 256; ++i)
        many.push_back(field("F" + std::to_string(i), host::kFieldInteger));
    // The first 255 of the same fields. The two lists stand on either side of the limit, 255 taken
    // and 256 refused, and Shape does not count towards it.
    std::vector<Ref<host::IField>> most(many.begin(), many.begin() + 255);
    struct Case {
        const char* name;
        std::vector<Ref<host::IField>> fields;
        std::vector<std::string> words;  // empty: the list is taken
    };
    const std::vector<Case> cases = {
        {"a BLOB",
         {field("A", host::kFieldInteger), field("Photo", host::kFieldBlob)},
         {"field Photo", "BLOB", "out.shp"}},
        {"256 attribute fields", many, {"256 attribute fields", "at most 255", "out.shp"}},
        {"255 attribute fields", most, {}},
        {"a name longer than dBASE holds",
         {field("ElevationMSL", host::kFieldDouble)},
         {"ElevationMSL", "12 bytes", "1 to 10"}},
        {"names equal ignoring case",
         {field("Name", host::kFieldString), field("NAME", host::kFieldString)},
         {"Name", "NAME", "ignoring case"}},
        {"a number wider than dBASE holds",
         {field("R", host::kFieldDouble, 0, 300, 2)},
         {"field R", "300", "255"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        try {
            // Flushes without inserting a record, so an accepted list must yield readable files
            // even for an empty class. The class and cursor are temporaries and are gone before
            // pyshp opens the files.
            create(dir.path(), withShape(c.fields))->Insert(true)->Flush();
            // Reached only if the store took the list; for a case that names words, the missing
            // refusal is reported here.
            EXPECT_TRUE(c.words.empty()) << "taken";
            // The number of fields must match the attributes given. Shape is not among them, as it
            // is held in the .shp and not in the dBASE table.
            EXPECT_EQ(test::readWithPyshp(dir.file("out.shp")).fields.size(), c.fields.size());
        } catch (const host::HostError& e) {
            // The counterpart of the check in the try block: a refusal is an error for the case
            // whose list should be taken, and its description is then printed.
            EXPECT_FALSE(c.words.empty()) << e.description();
            EXPECT_EQ(e.number(), host::err::kHostInvalidArgument) << e.description();
            for (const auto& w : c.words) {
                EXPECT_NE(e.description().find(w), std::string::npos) << e.description();
            }
            EXPECT_TRUE(fs::is_empty(dir.path())) << "a file was made before the refusal";
        }
    }
}

}  // namespace
