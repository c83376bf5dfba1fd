// Our shapefile writer against GDAL's shapefile driver: the same fields and features written both
// ways, through the store and straight through OGR, give the same bytes in every file. The
// values reach both through the store's value rules (writeAttribute), so that only the writing
// differs.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/feature_workspace.h"
#include "host/field_objects.h"
#include "host/fields.h"
#include "host/gdal/field_values.h"
#include "host/gdal/records.h"
#include "host/gdal/spatial_reference.h"
#include "host/geometry.h"
#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/shapefile_fields.h"
#include "host/shapefile/shapefile_lines.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/shapefile/shapefile_writer.h"
#include "host/table.h"
#include "host/workspace.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Ref;
using host::Variant;

Ref<host::IField> field(const std::string& name, host::FieldType type, int length = 0,
                        int precision = 0, int scale = 0) {
    return std::make_shared<host::Field>(name, type, length, precision, scale);
}

Ref<host::ISpatialReference> fromWkt(const std::string& wkt) {
    if (wkt.empty()) return nullptr;
    OGRSpatialReference srs;
    if (srs.SetFromUserInput(wkt.c_str()) != OGRERR_NONE) throw std::runtime_error("bad " + wkt);
    return host::gdal::toHostSpatialReference(&srs);
}

struct Row {
    std::vector<Variant> values;  // one per attribute, in order; every record sets them all
    std::string wkt;              // empty: no geometry
};

struct WriteCase {
    const char* name;
    std::vector<Ref<host::IField>> attributes;
    std::vector<Row> rows;
    std::string srs = "EPSG:4326";  // empty: none
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

Ref<host::IFields> fieldList(const WriteCase& c, const Ref<host::ISpatialReference>& sr) {
    auto def = std::make_shared<host::GeometryDef>();
    def->SetGeometryType(host::kGeometryPolyline);
    def->SetSpatialReference(sr);
    auto shape = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
    shape->SetGeometryDef(def);
    auto list = std::make_shared<host::Fields>();
    list->AddField(field("FID", host::kFieldOID));
    list->AddField(shape);
    for (const auto& f : c.attributes) list->AddField(f);
    return list;
}

OGRGeometry* geometry(const std::string& wkt) {
    if (wkt.empty()) return nullptr;
    OGRGeometry* g = nullptr;
    if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &g) != OGRERR_NONE)
        throw std::runtime_error("bad WKT " + wkt);
    return g;
}

// The line of a WKT as the store's buffer holds it: a part for each line, empty ones too.
void setLine(host::gdal::LineShape& shape, const std::string& wkt) {
    shape.clear();
    std::unique_ptr<OGRGeometry> g(geometry(wkt));
    if (!g) return;
    const auto take = [&](const OGRLineString& line) {
        shape.parts.push_back(static_cast<std::uint32_t>(shape.vertices.size()));
        for (int i = 0; i < line.getNumPoints(); ++i)
            shape.vertices.push_back({line.getX(i), line.getY(i), line.getZ(i)});
    };
    if (wkbFlatten(g->getGeometryType()) == wkbLineString) take(*g->toLineString());
    if (wkbFlatten(g->getGeometryType()) == wkbMultiLineString) {
        for (const OGRLineString* line : *g->toMultiLineString()) take(*line);
    }
}

// Through the store, as the tool writes its output.
void writeThroughStore(const std::string& folder, const WriteCase& c,
                       const Ref<host::ISpatialReference>& sr) {
    auto workspace = host::gdal::newShapefileWorkspaceFactory()->OpenFromFile(folder, 0);
    auto fc = workspace.As<host::IFeatureWorkspace>()->CreateFeatureClass(
        "out", fieldList(c, sr), nullptr, nullptr, host::kFeatureSimple, "Shape", " ");
    auto cursor = fc->Insert(true);
    auto buffer = fc->CreateFeatureBuffer();
    auto& line = std::dynamic_pointer_cast<host::gdal::LineBuffer>(buffer.shared())->line();
    for (const Row& row : c.rows) {
        for (std::size_t i = 0; i < row.values.size(); ++i)
            buffer->SetValue(static_cast<std::int32_t>(i) + 2, row.values[i]);  // FID, Shape first
        setLine(line, row.wkt);
        cursor->InsertFeature(buffer);
    }
    cursor->Flush();
}

// Straight through GDAL's driver, with the options the store used when GDAL wrote its output.
void writeThroughGdal(const std::string& shp, const WriteCase& c,
                      const Ref<host::ISpatialReference>& sr) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDatasetUniquePtr ds(driver->Create(shp.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    const auto srs = host::gdal::toOgrSpatialReference(sr, "test");
    const char* const options[] = {"ENCODING=UTF-8", "2GB_LIMIT=YES", nullptr};
    OGRLayer* layer = ds->CreateLayer("out", srs.get(), wkbLineString, const_cast<char**>(options));
    ASSERT_TRUE(layer);
    const auto defns = host::gdal::shapefileFields(*fieldList(c, sr), "test");
    for (const auto& d : defns) ASSERT_EQ(layer->CreateField(d.get()), OGRERR_NONE);
    OGRFeature feature(layer->GetLayerDefn());
    for (const Row& row : c.rows) {
        for (std::size_t i = 0; i < row.values.size(); ++i)
            host::gdal::writeAttribute(feature, static_cast<int>(i), row.values[i], true);
        feature.SetGeometryDirectly(geometry(row.wkt));
        feature.SetFID(OGRNullFID);
        CPLErrorReset();
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        ASSERT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
    }
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

// Where two files first differ, for the failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    const auto around = [&](const std::string& s) {
        std::string hex;
        for (std::size_t k = i; k < s.size() && k < i + 24; ++k) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(s[k]));
            hex += byte;
        }
        return hex;
    };
    return "at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " / " +
           std::to_string(b.size()) + ": ours " + around(a) + "| GDAL's " + around(b);
}

// The .dbf's date of last update: today in UTC (as the driver sets it).
std::string todayUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return {static_cast<char>(utc.tm_year), static_cast<char>(utc.tm_mon + 1),
            static_cast<char>(utc.tm_mday)};
}

// The double a real cell's text reads as; nothing for a blank or starred (null) cell.
std::optional<double> cellNumber(std::string_view cell) {
    const std::string text(cell);
    if (text.find_first_not_of(' ') == std::string::npos || text.find('*') != std::string::npos)
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

bool readsBackAs(std::optional<double> read, const Variant& value) {
    if (!read) return false;
    if (const auto* f = std::get_if<float>(&value.value())) return static_cast<float>(*read) == *f;
    if (const auto* d = std::get_if<double>(&value.value())) return *read == *d;
    return false;
}

// Where our .dbf and GDAL's disagree, for the failure message; empty when they agree. They agree
// byte for byte, but for a real whose text GDAL's printf rounds to the field's decimals although
// the width holds a text that reads back as the value: ours must be that text, GDAL's must not
// read back as the value.
std::string dbfDifference(const std::string& mine, const std::string& theirs, const WriteCase& c) {
    if (mine.size() != theirs.size() || mine.size() < 32) return firstDifference(mine, theirs);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(theirs[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(theirs[at + 1])) << 8;
    };
    const std::size_t header = u16(8), record = u16(10);
    if (mine.compare(0, header, theirs, 0, header) != 0) return firstDifference(mine, theirs);
    std::vector<std::pair<std::size_t, std::size_t>> cells;  // offset and width of each field
    for (std::size_t at = 32, offset = 1; at + 32 <= header && theirs[at] != '\r'; at += 32) {
        const auto width = static_cast<std::size_t>(static_cast<unsigned char>(theirs[at + 16]));
        cells.emplace_back(offset, width);
        offset += width;
    }
    for (std::size_t r = 0; header + (r + 1) * record <= theirs.size(); ++r) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const std::size_t at = header + r * record + cells[k].first;
            const std::string_view a(mine.data() + at, cells[k].second);
            const std::string_view b(theirs.data() + at, cells[k].second);
            if (a == b) continue;
            const Variant& value = c.rows.at(r).values.at(k);
            if (!readsBackAs(cellNumber(a), value) || readsBackAs(cellNumber(b), value)) {
                return "record " + std::to_string(r) + ", field " + std::to_string(k) +
                       ": ours \"" + std::string(a) + "\", GDAL's \"" + std::string(b) + "\"";
            }
        }
    }
    return "";
}

class ShapefileWriterMatchesGdal : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ShapefileWriterMatchesGdal, ByteForByte) {
    const WriteCase& c = GetParam();
    const auto sr = fromWkt(c.srs);
    test::TempDir ours, gdal;
    const std::string before = todayUtc();
    writeThroughStore(ours.path(), c, sr);
    writeThroughGdal(gdal.file("out.shp"), c, sr);
    const std::string after = todayUtc();

    ASSERT_EQ(filesIn(ours.path()), filesIn(gdal.path()));
    for (const std::string& name : filesIn(gdal.path())) {
        SCOPED_TRACE(name);
        std::string mine = bytesOf(ours.file(name));
        std::string theirs = bytesOf(gdal.file(name));
        if (name == "out.dbf" && mine.size() > 4 && theirs.size() > 4) {
            // The date of last update is the day each was written.
            const std::string date = mine.substr(1, 3);
            EXPECT_TRUE(date == before || date == after);
            mine.replace(1, 3, 3, '\0');
            theirs.replace(1, 3, 3, '\0');
        }
        EXPECT_EQ(mine.size(), theirs.size());
        const std::string difference =
            name == "out.dbf" ? dbfDifference(mine, theirs, c) : firstDifference(mine, theirs);
        EXPECT_TRUE(difference.empty()) << difference;
    }

    // And plain GDAL reads ours without a word.
    CPLErrorReset();
    GDALDatasetUniquePtr ds(GDALDataset::Open(ours.file("out.shp").c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->GetLayer(0);
    std::size_t n = 0;
    for (auto& f : *layer) {
        (void)f;
        ++n;
    }
    EXPECT_EQ(n, c.rows.size());
    EXPECT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
}

const char* const kLine = "LINESTRING (1 2,3 4)";

std::vector<Row> same(std::size_t n, const Row& row) { return std::vector<Row>(n, row); }

Variant date(double serial) { return Variant(host::Date{serial}); }

std::vector<Row> many() {
    // Past the writer's 1 MiB buffers, with a text that widens its field after 12 000 records.
    std::vector<Row> rows;
    for (int i = 0; i < 15000; ++i) {
        const std::string text = i == 12000 ? std::string(120, 'w') : "record " + std::to_string(i);
        rows.push_back({{Variant(std::int32_t{i}), Variant(i * 0.25 - 1000),
                         i % 7 ? Variant(text) : Variant::null()},
                        "LINESTRING (" + std::to_string(i) + " " + std::to_string(-i) + "," +
                            std::to_string(i * 2) + " 0.5)"});
    }
    return rows;
}

// Reals of every magnitude and ties of every kind, for the writer's number formatting against
// the driver's printf.
const std::vector<int> kDecimals = {0, 1, 2, 3, 6, 9, 15, 17};

std::vector<Ref<host::IField>> realFields() {
    std::vector<Ref<host::IField>> fields;
    for (int d : kDecimals)
        fields.push_back(field("R" + std::to_string(d), host::kFieldDouble, 0, 32, d));
    return fields;
}

std::vector<Row> randomReals() {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> wide(-1e10, 1e10);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-80, 30);
    std::uniform_int_distribution<long long> count(-100000, 100000);
    std::uniform_int_distribution<int> bitsBelow(0, 12);
    std::vector<Row> rows;
    for (int i = 0; i < 4000; ++i) {
        std::vector<double> values;
        for (std::size_t k = 0; k < kDecimals.size(); ++k) {
            double v = 0;
            switch ((i + static_cast<int>(k)) % 4) {
                case 0:
                    v = wide(random);
                    break;
                case 1:
                    v = std::ldexp(unit(random), exponent(random));
                    break;
                case 2:  // exact binary fractions: halves of a decimal unit among them
                    v = std::ldexp(static_cast<double>(count(random)), -bitsBelow(random));
                    break;
                default:  // decimal-looking values, most just off a tie in binary
                    v = static_cast<double>(count(random)) / 1000 + 0.0005;
                    break;
            }
            values.push_back(v);
        }
        // Made in one go: GCC 12 warns falsely on pushing a Variant.
        rows.push_back({std::vector<Variant>(values.begin(), values.end()), kLine});
    }
    return rows;
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapefileWriterMatchesGdal,
    ::testing::Values(
        WriteCase{"NoRecords",
                  {field("I", host::kFieldInteger), field("R", host::kFieldDouble),
                   field("T", host::kFieldString, 20), field("D", host::kFieldDate)},
                  {}},
        WriteCase{"NoRecordsNoFieldsNoCoordinateSystem", {}, {}, ""},
        WriteCase{"NoFieldsGetTheDriversFid", {}, same(3, {{}, kLine})},
        WriteCase{"OneRecordOfEveryKind",
                  {field("S", host::kFieldSmallInteger), field("I", host::kFieldInteger),
                   field("F", host::kFieldSingle), field("R", host::kFieldDouble),
                   field("A", host::kFieldDouble, 0, 12, 3), field("T", host::kFieldString, 30),
                   field("D", host::kFieldDate)},
                  {{{Variant(std::int16_t{7}), Variant(std::int32_t{42}), Variant(0.5f),
                     Variant(2.5), Variant(-3.25), Variant("Ålesund"), date(43832)},
                    kLine}}},
        WriteCase{
            "Integers",
            {field("S", host::kFieldSmallInteger), field("I", host::kFieldInteger),
             field("W", host::kFieldInteger, 0, 40), field("L", host::kFieldDouble, 0, 20, 0)},
            {{{Variant(std::int16_t{0}), Variant(std::int32_t{-1}), Variant(std::int32_t{5}),
               Variant(std::int64_t{9223372036854775807})},
              kLine},
             {{Variant(std::int16_t{32767}), Variant(std::int32_t{999999999}),
               Variant(std::int32_t{-5}), Variant(std::int64_t{-9223372036854775807 - 1})},
              kLine},
             // Wider than their fields: the driver widens them, the records before included.
             {{Variant(std::int16_t{-32768}), Variant(std::int32_t{-2147483647 - 1}),
               Variant(std::int32_t{2147483647}), Variant::null()},
              kLine},
             {{Variant::null(), Variant::null(), Variant::null(), Variant(std::int64_t{3})},
              kLine}}},
        WriteCase{
            "Reals",
            {field("F", host::kFieldSingle), field("R", host::kFieldDouble),
             field("A", host::kFieldDouble, 0, 12, 3), field("Z", host::kFieldDouble, 0, 25, 0),
             field("X", host::kFieldDouble, 0, 255, 2)},
            {{{Variant(0.5f), Variant(512030.75), Variant(0.0005), Variant(12345.5), Variant(1.5)},
              kLine},
             {{Variant(-1e-7f), Variant(-9999999.5), Variant(2.0005), Variant(12344.5),
               Variant(-2.25)},
              kLine},
             {{Variant(123456.125f), Variant(0.1), Variant(-1234567.125), Variant(-0.0),
               Variant(1e200)},
              kLine},
             {{Variant(-0.0f), Variant(kNan), Variant(kInf), Variant(-0.5), Variant(-kInf)}, kLine},
             {{Variant::null(), Variant(99999999.5), Variant(99999999.999), Variant::null(),
               Variant::null()},
              kLine}}},
        WriteCase{
            "Text",
            {field("T", host::kFieldString, 10), field("N", host::kFieldString)},
            {{{Variant(""), Variant::null()}, kLine},
             {{Variant("abc"), Variant("Ålesund")}, kLine},
             // Widened to 254 bytes, and cut there before an é rather than inside it.
             {{Variant(std::string(254, 'x')), Variant(std::string(300, 'y'))}, kLine},
             {{Variant(std::string(253, 'a') + "\xC3\xA9"), Variant("18:30:05")}, kLine},
             {{Variant::null(), Variant(std::string(127, 'a') + std::string(70, 'b'))}, kLine}}},
        WriteCase{"Dates",
                  {field("D", host::kFieldDate)},
                  {{{date(43832)}, kLine},
                   {{date(-693593)}, kLine},  // 0001-01-01
                   {{date(2958465)}, kLine},  // 9999-12-31
                   {{Variant("0999-12-31")}, kLine},
                   {{date(43832.75)}, kLine},  // the time of day goes
                   {{Variant::null()}, kLine}}},
        WriteCase{"NullsOfEachType",
                  {field("S", host::kFieldSmallInteger), field("I", host::kFieldInteger),
                   field("F", host::kFieldSingle), field("R", host::kFieldDouble),
                   field("L", host::kFieldDouble, 0, 20, 0), field("T", host::kFieldString),
                   field("D", host::kFieldDate)},
                  same(2, {{Variant::null(), Variant::null(), Variant::null(), Variant::null(),
                            Variant::null(), Variant::null(), Variant::null()},
                           kLine})},
        WriteCase{"Geometries",
                  {field("I", host::kFieldInteger)},
                  {
                      // A null first record puts the origin into the header's box.
                      {{Variant(std::int32_t{1})}, ""},
                      {{Variant(std::int32_t{2})}, "LINESTRING (5 5,6 7)"},
                      {{Variant(std::int32_t{3})}, "LINESTRING EMPTY"},
                      {{Variant(std::int32_t{4})},
                       "MULTILINESTRING ((10 10,11 12),EMPTY,(-1 -2,-3 -4,0 0))"},
                      {{Variant(std::int32_t{5})}, "LINESTRING (1e15 -1e15,-123.456 7.25e-9)"},
                      {{Variant(std::int32_t{6})}, "LINESTRING Z (1 2 3,4 5 6)"},
                  },
                  "PROJCS[\"custom\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"s\",6378000,298]],"
                  "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
                  "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"central_meridian\",9],"
                  "UNIT[\"metre\",1]]"},
        WriteCase{"NegativeZeroFirst",
                  {field("I", host::kFieldInteger)},
                  {{{Variant(std::int32_t{1})}, "LINESTRING (-0 -0,0 0)"},
                   {{Variant(std::int32_t{2})}, "LINESTRING (0 0,-0 -0)"}},
                  "EPSG:32633"},
        WriteCase{"ZeroFirst",
                  {field("I", host::kFieldInteger)},
                  {{{Variant(std::int32_t{1})}, "LINESTRING (0 0,-0 -0)"},
                   {{Variant(std::int32_t{2})}, "LINESTRING (-0 -0,0 0)"}},
                  "EPSG:3857"},
        // Names the driver launders: trailing blanks dropped (a clash then numbered), ':' made
        // '_'; and the widths it gives a field of none.
        WriteCase{"LaunderedNames",
                  {field("a", host::kFieldInteger), field("a ", host::kFieldInteger),
                   field("A\t", host::kFieldString, 5), field("b:c", host::kFieldDouble),
                   field("abcdefghi", host::kFieldDate), field("abcdefghi ", host::kFieldSingle),
                   field(" x ", host::kFieldDouble, 0, 30, 0)},
                  {{{Variant(std::int32_t{1}), Variant(std::int32_t{2}), Variant("t"), Variant(0.5),
                     date(43832), Variant(1.5f), Variant(std::int64_t{7})},
                    kLine}}},
        WriteCase{"RandomReals", realFields(), randomReals()},
        WriteCase{"ManyRecords",
                  {field("I", host::kFieldInteger), field("R", host::kFieldDouble, 0, 18, 4),
                   field("T", host::kFieldString, 100)},
                  many()}),
    [](const auto& info) { return std::string(info.param.name); });

// The Z variant, which the store does not write yet: the writer over the fields the driver makes
// for a LineString25D layer, feature for feature beside the driver.
TEST(ShapefileWriterZ, MatchesTheDriversPolyLineZ) {
    test::TempDir ours, gdal;
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDatasetUniquePtr ds(
        driver->Create(gdal.file("out.shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    const char* const options[] = {"ENCODING=UTF-8", nullptr};
    OGRLayer* layer =
        ds->CreateLayer("out", nullptr, wkbLineString25D, const_cast<char**>(options));
    ASSERT_TRUE(layer);
    OGRFieldDefn n("N", OFTInteger);
    n.SetWidth(9);
    ASSERT_EQ(layer->CreateField(&n), OGRERR_NONE);
    {
        host::gdal::DbfField n{"N", host::gdal::DbfField::Kind::Integer, 9};
        host::gdal::ShapefileWriter writer(ours.file("out"), ours.file("out"),
                                           host::gdal::ShapefileWriter::ShapeType::PolyLineZ, {n},
                                           "");
        host::gdal::DbfValue value;
        host::gdal::LineShape line;
        const char* const shapes[] = {
            "",
            "LINESTRING Z (1 2 3,4 5 6)",
            "LINESTRING (7 8,9 10)",
            "MULTILINESTRING Z ((0 0 -1,1 1 -2),(5 5 1e10,-0 -0 -0))",
        };
        int i = 0;
        for (const char* wkt : shapes) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField(0, i++);
            feature.SetGeometryDirectly(geometry(wkt));
            value.null = false;
            value.integer = i - 1;
            setLine(line, wkt);
            writer.prepare({std::span(&value, 1), line});
            EXPECT_EQ(writer.append(), "");
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
        writer.finish();
    }
    ds.reset();
    for (const char* name : {"out.shp", "out.shx", "out.dbf", "out.cpg"}) {
        SCOPED_TRACE(name);
        std::string mine = bytesOf(ours.file(name));
        std::string theirs = bytesOf(gdal.file(name));
        if (std::string(name) == "out.dbf") {
            mine.replace(1, 3, 3, '\0');
            theirs.replace(1, 3, 3, '\0');
        }
        EXPECT_TRUE(mine == theirs) << firstDifference(mine, theirs);
    }
}

// A value that widens its field makes every record of the .dbf longer: the size limit is checked
// with the widened length, before anything is written.
TEST(ShapefileWriterLimit, ARecordThatWidensAFieldPastTheLimitIsRefused) {
    // One text field of 10: a header of 65 bytes, records of 11, the end mark; the fourth
    // record's 200 characters would make it 65 + 4 * 201 + 1 = 870 bytes.
    GDALAllRegister();  // to read the output back; the store writes it without GDAL
    host::gdal::setShapefileFileLimit(500);
    test::TempDir dir;
    WriteCase c{"widening", {field("T", host::kFieldString, 10)}, {}};
    for (const char* text : {"a", "bb", "ccc"}) c.rows.push_back({{Variant(text)}, kLine});
    c.rows.push_back({{Variant(std::string(200, 'w'))}, kLine});
    try {
        writeThroughStore(dir.path(), c, nullptr);
        ADD_FAILURE() << "the record was written";
    } catch (const host::HostError& e) {
        for (const char* w : {"out.dbf would hold 870 bytes", "more than the 500",
                              "holds the 3 records written before this one"})
            EXPECT_NE(e.description().find(w), std::string::npos) << e.description();
    }
    host::gdal::setShapefileFileLimit(0);
    EXPECT_EQ(host::gdal::shapefileDisagreement(dir.file("out"), "out", 3), "");
    GDALDatasetUniquePtr ds(GDALDataset::Open(dir.file("out.shp").c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(ds);
    std::vector<std::string> texts;
    for (auto& f : *ds->GetLayer(0)) texts.push_back(f->GetFieldAsString(0));
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "bb", "ccc"}));
    EXPECT_EQ(ds->GetLayer(0)->GetLayerDefn()->GetFieldDefn(0)->GetWidth(), 10);
}

// The reals' texts are made on the thread that writes the full buffers: whatever point the files
// are made whole at (a sync within a buffer, the widening of a field, the close), each holds every
// record's number, read back by GDAL as it was given.
TEST(ShapefileWriterThreads, EveryRealIsOnDiskWheneverTheFilesAreWhole) {
    GDALAllRegister();
    test::TempDir dir;
    using host::gdal::DbfField;
    using host::gdal::DbfValue;
    std::vector<DbfField> fields;
    for (int k = 0; k < 6; ++k)
        fields.push_back({"R" + std::to_string(k), DbfField::Kind::Real, 24, 2 + 2 * k});
    fields.push_back({"T", DbfField::Kind::Text, 4});
    host::gdal::ShapefileWriter writer(
        dir.file("out"), "out", host::gdal::ShapefileWriter::ShapeType::PolyLine, fields, "");
    const auto value = [](int record, int k) { return record * 0.25 + k * 1e-2 - 3000; };
    const auto readBack = [&](int records) {
        SCOPED_TRACE("after " + std::to_string(records) + " records");
        // A copy, so that GDAL reads the files as they are while the writer keeps them open.
        test::TempDir copy;
        for (const char* e : {".shp", ".shx", ".dbf"})
            fs::copy_file(dir.file(std::string("out") + e), copy.file(std::string("out") + e));
        GDALDatasetUniquePtr ds(GDALDataset::Open(copy.file("out.shp").c_str(), GDAL_OF_VECTOR));
        ASSERT_TRUE(ds);
        int n = 0, wrong = 0;
        for (auto& f : *ds->GetLayer(0)) {
            for (int k = 0; k < 6; ++k) wrong += f->GetFieldAsDouble(k) != value(n, k);
            ++n;
        }
        EXPECT_EQ(n, records);
        EXPECT_EQ(wrong, 0);
    };
    std::vector<DbfValue> values(7);
    host::gdal::LineShape line;
    line.vertices = {{1, 2, 0}, {3, 4, 0}};
    for (int r = 0; r < 20000; ++r) {
        for (int k = 0; k < 6; ++k) {
            values[static_cast<std::size_t>(k)].null = false;
            values[static_cast<std::size_t>(k)].real = value(r, k);
        }
        values[6].null = false;
        values[6].text = r == 15000 ? "wider than four" : "t";  // the .dbf's records rewritten
        writer.prepare({values, line});
        ASSERT_EQ(writer.append(), "");
        if (r == 777 || r == 9999 || r == 15000) {
            writer.sync();
            readBack(r + 1);
        }
    }
    writer.finish();
    readBack(20000);
}

}  // namespace
