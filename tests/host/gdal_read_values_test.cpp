// Values as the host reads them from real sources: every digit of a 64-bit integer, a column type
// that holds for the whole of a CSV, a time of day as its text, and every column of a wide CSV.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gdal/field_values.h"
#include "host/gdal/map_builder.h"
#include "host/layers.h"
#include "host/notices.h"
#include "host/table.h"
#include "support/gdal_fixture.h"
#include "support/temp_dir.h"

namespace {

using host::Ref;
using host::Variant;

// The values of one field over every record, in the source's order.
std::vector<Variant> column(const Ref<host::ITable>& table, const std::string& name) {
    const std::int32_t i = table->FindField(name);
    // FindField gives a negative index for a missing name; throwing here fails the test with that
    // name instead of passing the index on to Value.
    if (i < 0) throw std::runtime_error("no field " + name);
    std::vector<Variant> out;
    auto cursor = table->Search(nullptr, true);
    while (auto row = cursor->NextRow()) out.push_back(row->Value(i));
    return out;
}

// Joins type, length, precision and scale into one string so that a single comparison covers all
// four: "3 0/20/0" is type 3, length 0, precision 20, scale 0.
std::string typeOf(const Ref<host::ITable>& table, const std::string& name) {
    auto f = table->Fields()->Field(table->FindField(name));
    return std::to_string(f->Type()) + " " + std::to_string(f->Length()) + "/" +
           std::to_string(f->Precision()) + "/" + std::to_string(f->Scale());
}

// At 2^62 neighbouring doubles lie 1024 apart, so a reader that went through a double would turn
// 2^62 + 1 to 2^62 + 4 all into 2^62. Five consecutive integers from here therefore show whether
// each digit survives.
constexpr std::int64_t k2p62 = std::int64_t{1} << 62;

TEST(GdalReadValues, WideIntegersKeepEveryDigitInEachSource) {
    test::TempDir dir;
    const std::vector<std::string> texts = {"4611686018427387904", "4611686018427387905",
                                            "4611686018427387906", "4611686018427387907",
                                            "4611686018427387908"};
    std::vector<test::FixtureRow> rows;
    for (const auto& t : texts) rows.push_back({{t}, "POINT (1 2)"});
    const std::vector<Variant> expected = {Variant(k2p62), Variant(k2p62 + 1), Variant(k2p62 + 2),
                                           Variant(k2p62 + 3), Variant(k2p62 + 4)};

    test::writeFixture(
        "GPKG", dir.file("ids.gpkg"),
        {.layer = "ids", .geometry = wkbPoint, .fields = {{"big", OFTInteger64}}, .rows = rows});
    // As this program writes them: a dBASE whole number 20 digits wide, which GDAL reads as a
    // double unless it types the column from its values.
    test::writeFixture("ESRI Shapefile", dir.file("ids.shp"),
                       {.layer = "ids",
                        .geometry = wkbPoint,
                        .fields = {{"big", OFTInteger64, OFSTNone, 20}},
                        .rows = rows});
    std::string csv = "big,x\n";
    for (const auto& t : texts) csv += t + ",1\n";
    test::writeFile(dir.file("ids.csv"), csv);

    struct Case {
        const char* source;
        std::string type;
    };
    // The three formats store the column differently, yet the tool is to see one and the same type
    // for it.
    const Case cases[] = {
        {"ids.gpkg", "3 0/20/0"}, {"ids.shp", "3 0/20/0"}, {"ids.csv", "3 0/20/0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        host::gdal::MapBuilder builder;
        auto table = builder.addTable(dir.file(c.source))->Table();
        EXPECT_EQ(typeOf(table, "big"), c.type) << "a number to the tool, of no decimals";
        // The type string cannot show a lost digit; only this comparison with the 64-bit values
        // does.
        EXPECT_EQ(column(table, "big"), expected);
    }
}

TEST(GdalReadValues, CsvColumnTypesHoldForTheWholeFile) {
    test::TempDir dir;
    // Past GDAL's default of one megabyte the last row holds decimals and a word.
    std::string csv = "ID,X,Code\n";
    // Incremented before each row is written, so IDs start at 1 and the final value is also the
    // number of rows, which the size check below relies on.
    int id = 0;
    while (csv.size() < 2'100'000) csv += std::to_string(++id) + ",512030," + "7\n";
    // X was whole and Code was 7 in each row before this one, so a type settled from the first
    // rows alone would make both columns integers and could not hold 512030.75 or n/a.
    csv += std::to_string(++id) + ",512030.75,n/a\n";
    test::writeFile(dir.file("late.csv"), csv);

    host::gdal::MapBuilder builder;
    auto table = builder.addTable(dir.file("late.csv"))->Table();
    EXPECT_EQ(typeOf(table, "ID"), "1 0/0/0");
    EXPECT_EQ(typeOf(table, "X"), "3 0/0/0");
    EXPECT_EQ(typeOf(table, "Code"), "4 0/0/0");
    const auto x = column(table, "X");
    // An assertion that stops the test, because front() and back() below are undefined on an empty
    // vector. The count also shows that no row was dropped.
    ASSERT_EQ(x.size(), static_cast<std::size_t>(id));
    // The file has 512030 here without decimals; it still comes back as a double, since the last
    // row decides the type of the whole column.
    EXPECT_EQ(x.front(), Variant(512030.0));
    EXPECT_EQ(x.back(), Variant(512030.75));
    EXPECT_EQ(column(table, "Code").back(), Variant("n/a"));
}

TEST(GdalReadValues, TimesAreTextAndDateTimesKeepTheirTime) {
    test::TempDir dir;
    test::writeFile(dir.file("t.csv"),
                    "T,DT,D\n18:30:05,2020-01-02 06:00:00,2020-01-02\n"
                    "07:15:00.250,1999-12-31 23:59:59,1999-12-31\n");
    host::gdal::MapBuilder builder;
    auto table = builder.addTable(dir.file("t.csv"))->Table();
    EXPECT_EQ(typeOf(table, "T"), "4 12/0/0");
    EXPECT_EQ(typeOf(table, "DT"), "5 23/0/0");
    EXPECT_EQ(typeOf(table, "D"), "5 0/0/0");
    EXPECT_EQ(column(table, "T"),
              (std::vector<Variant>{Variant("18:30:05"), Variant("07:15:00.250")}));
    const auto dt = column(table, "DT");
    // A date is a serial number of days with the time as its fraction: 2020-01-02 is 43832 and
    // 06:00 a quarter of a day. 43832.25 is exact in binary, so plain equality works.
    EXPECT_EQ(dt.at(0), Variant(host::Date{43832.25}));
    // One second before midnight is 86399/86400 of a day, which binary cannot hold exactly, hence
    // the tolerance; 1e-9 of a day is under a tenth of a millisecond.
    EXPECT_NEAR(std::get<host::Date>(dt.at(1).value()).serial, 36525 + 86399.0 / 86400, 1e-9);
    EXPECT_EQ(column(table, "D").at(0), Variant(host::Date{43832}));
}

TEST(GdalReadValues, EveryColumnOfAWideCsvIsReadOrTheFileIsRefused) {
    test::TempDir dir;
    // Column k is named c followed by k and holds k itself, so a value read back tells which
    // column it came from.
    auto wide = [&](const std::string& name, int columns) {
        std::string header, row;
        for (int k = 0; k < columns; ++k) {
            header += (k ? ",c" : "c") + std::to_string(k);
            row += (k ? "," : "") + std::to_string(k);
        }
        test::writeFile(dir.file(name), header + "\n" + row + "\n");
    };
    wide("wide.csv", 10004);
    wide("wider.csv", 100001);

    host::gdal::MapBuilder builder;
    auto table = builder.addTable(dir.file("wide.csv"))->Table();
    EXPECT_EQ(table->Fields()->FieldCount(), 10005) << "the identifier and every column";
    // The last of the 10004 columns, counted from 0; columns cut off or shifted on the way would
    // show here.
    EXPECT_EQ(column(table, "c10003"), std::vector<Variant>{Variant(std::int32_t{10003})});

    // addTable still returns a layer for the refused file; the reason is read from describeSource,
    // in openFailure.
    auto refused = builder.addTable(dir.file("wider.csv"));
    host::gdal::SourceInfo info;
    ASSERT_TRUE(host::gdal::describeSource(refused, info));
    EXPECT_NE(info.openFailure.find("more columns than are read"), std::string::npos)
        << info.openFailure;
}

// A cursor reads each value as readAttribute reads it from the feature plain GDAL reads, of each
// type and subtype and of the empty states: the same kind of value, bit for bit.
TEST(GdalReadValues, ACursorReadsEachTypeAsReadAttribute) {
    test::VectorFixture fx{.layer = "kinds",
                           .fields = {{"I16", OFTInteger, OFSTInt16},
                                      {"B", OFTInteger, OFSTBoolean},
                                      {"I32", OFTInteger},
                                      {"I64", OFTInteger64},
                                      {"F32", OFTReal, OFSTFloat32},
                                      {"R", OFTReal},
                                      {"T", OFTString},
                                      {"D", OFTDate},
                                      {"TM", OFTTime}}};
    // The values sit at or near the limits of their types, with a negative zero, a non-ASCII name
    // and a leap day. The second row's empty string must stay distinct from the nulls of the
    // third.
    fx.rows = {{{"-32768", "1", "-2147483648", "-9223372036854775807", "0.1", "-0.0", "Ålesund",
                 "2024-02-29", "18:30:05"}},
               {{"32767", "0", "2147483647", "9223372036854775807", "3.4e38", "1e-300", "",
                 "0001-01-01", "00:00:00"}},
               {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt, std::nullopt}},
               {}};  // nothing set
    test::TempDir dir;
    test::writeFixture("GPKG", dir.file("kinds.gpkg"), fx);
    host::gdal::MapBuilder builder;
    auto table = builder.addTable(dir.file("kinds.gpkg"))->Table();

    GDALAllRegister();
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(dir.file("kinds.gpkg").c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->GetLayer(0);
    // Cursor and layer advance in step, one record each per turn, so the comparison holds only
    // while both give the records in the same order.
    auto cursor = table->Search(nullptr, true);
    std::size_t records = 0;
    while (OGRFeatureUniquePtr feature{layer->GetNextFeature()}) {
        auto row = cursor->NextRow();
        ASSERT_TRUE(row) << "record " << records;
        for (int i = 0; i < feature->GetFieldCount(); ++i) {
            const std::string name = feature->GetFieldDefnRef(i)->GetNameRef();
            const Variant want = host::gdal::readAttribute(*feature, i);
            // Looked up by name, because the table can number its fields differently from the
            // feature, as with the identifier added to the wide CSV.
            const Variant got = row->Value(table->FindField(name));
            EXPECT_EQ(got.value().index(), want.value().index()) << name << ", record " << records;
            EXPECT_EQ(got, want) << name << ", record " << records;
            // -0.0 equals 0.0 when compared as doubles, so the sign needs a check of its own.
            if (const auto* d = std::get_if<double>(&want.value())) {
                EXPECT_EQ(std::signbit(std::get<double>(got.value())), std::signbit(*d)) << name;
            }
        }
        ++records;
    }
    // Without this count a layer that gave no features would pass, as the loop would compare
    // nothing.
    EXPECT_EQ(records, fx.rows.size());
    // The loop ends with the layer's last feature, so surplus records from the cursor would show
    // only here.
    EXPECT_FALSE(cursor->NextRow());
}

}  // namespace
