// The files GIS users bring besides CSV and shapefiles: spreadsheets, GeoJSON, a GeoPackage of a
// table and a point layer, and a semicolon CSV with decimal commas. Each fixture is made here
// (with GDAL's own drivers, or as the bytes other programs write), the program runs as a
// subprocess, and its output is read back with plain GDAL value by value.
#include <cpl_conv.h>
#include <fcntl.h>
#include <gdal_priv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/gdal_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// One record of a source: a table's ID, Name, SX, SY, EX, EY, or a point layer's Name, its point
// (x1, y1) and TX, TY (x2, y2).
struct Record {
    // Stays 0 in the point records: a point layer carries no ID column, and the ID is compared for
    // Shape::Table cases alone.
    int id;
    std::string name;
    // (x1, y1) is where the output line must start and (x2, y2) where it must end, whichever
    // columns or geometry the source keeps them in.
    double x1, y1, x2, y2;
};

// The first record's values are whole numbers: a column typed from it alone would cut the
// second's decimals. A text with a comma stays text in a semicolon file.
const std::vector<Record> kProjected = {
    {1, "Süd", 512410, 5401720, 512460, 5401840},
    {2, "Nord, Ost", 512000.5, 5402000.25, 512030.5, 5402040.25},
};
// geoJsonPoints spells these numbers out again as literals, so a change here has to be made there
// too, or the exact comparisons fail.
const std::vector<Record> kLonLat = {
    {0, "Süd", 8.5, 50.25, 8.53, 50.29},
    {0, "Nord, Ost", 8.570556, 50.033333, 8.6, 50.1},
};

// Seventeen significant digits bring any double back unchanged when the text is parsed, which the
// exact comparisons later rely on: 512000.5 gives "512000.5" and 512410 gives "512410". The
// longest result, with sign, point and a three-digit exponent, is 24 characters, so 32 bytes hold
// it.
std::string text(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Each row lists its values in the order of the fields. The tests of bad values reach into the
// result by position, where index 2 is SX in both `fields` and a row's `values`, so moving a
// column here means changing them as well.
test::VectorFixture tableFixture(const std::string& layer) {
    test::VectorFixture fx;
    fx.layer = layer;
    fx.fields = {{"ID", OFTInteger}, {"Name", OFTString}, {"SX", OFTReal},
                 {"SY", OFTReal},    {"EX", OFTReal},     {"EY", OFTReal}};
    for (const Record& r : kProjected) {
        fx.rows.push_back(
            {{std::to_string(r.id), r.name, text(r.x1), text(r.y1), text(r.x2), text(r.y2)}});
    }
    return fx;
}

// Both fields are text, so the layer has none of the four numeric fields a table needs; this is
// the layer that kNotesRefused expects to see turned down.
test::VectorFixture notesFixture() {
    test::VectorFixture fx;
    fx.layer = "Notes";
    fx.fields = {{"Note", OFTString}, {"Author", OFTString}};
    fx.rows = {{{"surveyed twice", "KM"}}};
    return fx;
}

// Splits each record in two: the start becomes the geometry, the end goes into TX and TY. Record 1
// gives POINT (512410 5401720) with TX 512460 and TY 5401840. EPSG 25832 is ETRS89 / UTM zone 32N,
// the name the GeoPackage point cases look for in the output's .prj.
test::VectorFixture stationsFixture() {
    test::VectorFixture fx;
    fx.layer = "stations";
    fx.geometry = wkbPoint;
    fx.epsg = 25832;
    fx.fields = {{"Name", OFTString}, {"TX", OFTReal}, {"TY", OFTReal}};
    for (const Record& r : kProjected) {
        fx.rows.push_back(
            {{r.name, text(r.x2), text(r.y2)}, "POINT (" + text(r.x1) + " " + text(r.y1) + ")"});
    }
    return fx;
}

// Writes several layers (sheets, tables) into one file with `driver`, each built in memory first.
void writeLayers(const std::string& driver, const std::string& path,
                 const std::vector<test::VectorFixture>& layers) {
    // Drivers can be looked up by name only once they are registered; calling this again in a
    // later test does no harm.
    GDALAllRegister();
    GDALDriver* target = GetGDALDriverManager()->GetDriverByName(driver.c_str());
    if (!target) throw std::runtime_error("no driver " + driver);
    // Zero width, height and bands make a dataset without a raster, which is how GDAL creates a
    // container for vector layers alone.
    GDALDatasetUniquePtr out(target->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!out) throw std::runtime_error("cannot create " + path);
    for (const auto& fx : layers) {
        // The memory dataset owns `from` and lives for one turn of the loop, so everything taken
        // from the layer has to be copied before the turn ends.
        GDALDatasetUniquePtr mem(GDALDataset::FromHandle(test::createFixture("Memory", "", fx)));
        OGRLayer* from = mem->GetLayer(0);
        // `to` belongs to `out` and must not be freed here. The spatial reference comes from the
        // memory layer, so an EPSG code set in the fixture reaches the file.
        OGRLayer* to = out->CreateLayer(fx.layer.c_str(), from->GetSpatialRef(), fx.geometry);
        if (!to) throw std::runtime_error("cannot create " + fx.layer + " in " + path);
        // The fields have to exist before the first feature is made, because each new feature is
        // laid out by the target layer's definition.
        for (int i = 0; i < from->GetLayerDefn()->GetFieldCount(); ++i) {
            if (to->CreateField(from->GetLayerDefn()->GetFieldDefn(i)) != OGRERR_NONE)
                throw std::runtime_error("cannot create a field of " + fx.layer);
        }
        // New features, not copies: the ODS driver takes a feature's id for its row, and the
        // memory layer's ids 0 and 1 lost a row.
        for (auto& f : *from) {
            // SetFrom matches fields by name and takes over values and geometry but no feature id,
            // so the driver numbers the rows itself.
            OGRFeatureUniquePtr copy(OGRFeature::CreateFeature(to->GetLayerDefn()));
            copy->SetFrom(f.get());
            if (to->CreateFeature(copy.get()) != OGRERR_NONE)
                throw std::runtime_error("cannot write a feature of " + fx.layer);
        }
    }
    // Some drivers write the file only when the dataset closes, and reset() returns no status, so
    // GDAL's last error is the one sign of a failed write. It is cleared first, or an older error
    // would be taken for one from closing. Warnings rank below CE_Failure and pass.
    CPLErrorReset();
    out.reset();
    if (CPLGetLastErrorType() >= CE_Failure)
        throw std::runtime_error(std::string("closing ") + path + ": " + CPLGetLastErrorMsg());
}

// The second sheet makes the file hold more than one layer, so a run on the whole workbook has to
// pick its input, and the listing has something to refuse.
void workbook(const test::TempDir& d, const std::string& driver, const std::string& name) {
    writeLayers(driver, d.file(name), {tableFixture("bores"), notesFixture()});
}

// One table and one point layer in the same file let the cases check that --table and --layer both
// list the whole file, and that a layer name narrows it to one.
void geoPackage(const test::TempDir& d) {
    writeLayers("GPKG", d.file("survey.gpkg"), {tableFixture("legs"), stationsFixture()});
}

// As Excel's "CSV UTF-8" writes it in a locale with a decimal comma: a byte order mark, ";"
// between fields, CRLF line ends.
void semicolonCsv(const test::TempDir& d) {
    // The escape \xBF ends at the "I" of ID because that is no hex digit; a header starting with a
    // digit or A to F would be swallowed by it. The comma in "Nord, Ost" is unquoted, so the line
    // splits correctly only at semicolons.
    test::writeFile(d.file("bores.csv"),
                    "\xEF\xBB\xBFID;Name;SX;SY;EX;EY\r\n"
                    "1;Süd;512410;5401720;512460;5401840\r\n"
                    "2;Nord, Ost;512000,5;5402000,25;512030,5;5402040,25\r\n");
}

// RFC 7946: lon/lat on WGS 84, no "crs" member.
void geoJsonPoints(const test::TempDir& d) {
    // The coordinates are x1, y1 of kLonLat in longitude, latitude order, and TX, TY are x2, y2.
    // Both places use the same decimal literals, so they parse to the same doubles and can be
    // compared without a tolerance.
    test::writeFile(d.file("stations.geojson"), R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"Name": "Süd", "TX": 8.53, "TY": 50.29},
 "geometry": {"type": "Point", "coordinates": [8.5, 50.25]}},
{"type": "Feature", "properties": {"Name": "Nord, Ost", "TX": 8.6, "TY": 50.1},
 "geometry": {"type": "Point", "coordinates": [8.570556, 50.033333]}}]}
)");
}

// A zip archive of the given parts in order, written by GDAL; the parts named in `stored` are not
// compressed (an OpenDocument file's mimetype comes first, stored).
void writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& parts,
              const std::string& stored = "") {
    // The handle is a plain pointer with no owner object, so each way out of this function after
    // this point has to close it.
    void* zip = CPLCreateZip(path.c_str(), nullptr);
    if (!zip) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, bytes] : parts) {
        CPLStringList options;
        // Parts are deflated unless told otherwise; the option list is built anew for each part,
        // so the setting does not carry over to the next one.
        if (name == stored) options.SetNameValue("COMPRESSED", "NO");
        // The three calls depend on one another, and || stops at the first that fails: a part is
        // opened, filled and closed before the next can begin. The cast to int is enough for the
        // few kilobytes a part has here.
        if (CPLCreateFileInZip(zip, name.c_str(), options.List()) != CE_None ||
            CPLWriteFileInZip(zip, bytes.data(), static_cast<int>(bytes.size())) != CE_None ||
            CPLCloseFileInZip(zip) != CE_None) {
            // Closes the archive just to release the handle; its result is ignored because the
            // exception already reports the failure.
            CPLCloseZip(zip);
            throw std::runtime_error("cannot write " + name + " into " + path);
        }
    }
    // Closing writes the zip's central directory, without which no reader finds the parts, so a
    // failure here counts as much as one in a part.
    if (CPLCloseZip(zip) != CE_None) throw std::runtime_error("cannot close " + path);
}

// A number as a decimal-comma locale shows it.
std::string shown(double v) {
    // text() puts in at most one point and no thousands separators, so swapping that character is
    // enough: 512000.5 becomes "512000,5", while 512410 stays as it is.
    std::string t = text(v);
    for (char& ch : t) ch = ch == '.' ? ',' : ch;
    return t;
}

// As LibreOffice saves a sheet in a decimal-comma locale: each number is its office:value beside
// the text shown ("512000,5"), EX is a formula with its result, and the empty rest of the sheet
// is a repeated row.
void libreOfficeSheet(const test::TempDir& d) {
    // The text goes into the XML unescaped, so it must hold no "<" or "&"; the headers and the
    // record names hold neither.
    const auto textCell = [](const std::string& t) {
        return R"(<table:table-cell office:value-type="string"><text:p>)" + t +
               "</text:p></table:table-cell>";
    };
    // Writes the value twice, with a point in office:value and with a comma in the visible text,
    // so a reader that took the visible text would meet "512000,5". `formula` is pasted in as a
    // whole attribute and has to bring its own leading space.
    const auto numberCell = [](double v, const std::string& formula = "") {
        return "<table:table-cell" + formula + R"( office:value-type="float" office:value=")" +
               text(v) + R"("><text:p>)" + shown(v) + "</text:p></table:table-cell>";
    };
    // Six used cells and 1018 empty ones fill the sheet's 1024 columns.
    const std::string rest = R"(<table:table-cell table:number-columns-repeated="1018"/>)";
    std::string rows = "<table:table-row>";
    for (const char* name : {"ID", "Name", "SX", "SY", "EX", "EY"}) rows += textCell(name);
    rows += rest + "</table:table-row>";
    // Counts sheet rows from 1, the header's row; it is raised before use, so the records stand in
    // rows 2 and 3 and their formulas point at their own row.
    int row = 1;
    for (const Record& r : kProjected) {
        ++row;
        // EX is written as SX plus the difference: row 2 gets of:=[.C2]+50 with the stored result
        // 512460, row 3 gets of:=[.C3]+30 with 512030.5. The formula and its stored result agree,
        // so a reader may use either.
        const std::string formula =
            R"( table:formula="of:=[.C)" + std::to_string(row) + "]+" + text(r.x2 - r.x1) + R"(")";
        rows += "<table:table-row>" + numberCell(r.id) + textCell(r.name) + numberCell(r.x1) +
                numberCell(r.y1) + numberCell(r.x2, formula) + numberCell(r.y2) + rest +
                "</table:table-row>";
    }
    // The header, two records and 1048573 repeated empty rows make up the full 1048576 rows. A
    // reader that took the repeated rows for records would fail the feature count.
    rows += R"(<table:table-row table:number-rows-repeated="1048573">)"
            R"(<table:table-cell table:number-columns-repeated="1024"/></table:table-row>)";
    const std::string content =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
        R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
        R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
        R"( xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.3">)"
        R"(<office:body><office:spreadsheet><table:table table:name="bores">)"
        R"(<table:table-column table:number-columns-repeated="1024"/>)" +
        rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    // The order of the list is the order in the archive, so mimetype has to stay the first entry,
    // and its name has to match the last argument to be stored uncompressed.
    writeZip(
        d.file("bores.ods"),
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}},
        "mimetype");
}

// As Excel saves a sheet: texts in the shared strings, the coordinates in a number format with a
// unit ("#,##0.00 m"), EX a formula with its cached result.
void excelSheet(const test::TempDir& d) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    const std::string main = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Cells refer to these by position. The headers take 0 to 5, and textCell adds the record
    // names behind them.
    std::vector<std::string> strings = {"ID", "Name", "SX", "SY", "EX", "EY"};
    // Appends the text and writes its new index into the cell: "Süd" gets 6 and "Nord, Ost" gets
    // 7. It captures `strings` by reference, so calling it has a lasting effect and the order of
    // calls sets the numbering.
    const auto textCell = [&](const std::string& ref, const std::string& t) {
        strings.push_back(t);
        return R"(<c r=")" + ref + R"(" t="s"><v>)" + std::to_string(strings.size() - 1) +
               "</v></c>";
    };
    // s="1" picks the second entry of cellXfs in styles.xml, the one with the unit format. The
    // value itself stays a bare number in <v>, so the unit must not show up in what the program
    // reads.
    const auto numberCell = [](const std::string& ref, double v, const std::string& formula = "") {
        return R"(<c r=")" + ref + R"(" s="1">)" + formula + "<v>" + text(v) + "</v></c>";
    };
    std::string rows = R"(<row r="1">)";
    // Has to run before the first textCell call, while `strings` holds the six headers alone;
    // afterwards the record names would get header cells too. Index 0 gives cell A1, index 5 gives
    // F1.
    for (std::size_t i = 0; i < strings.size(); ++i) {
        rows += R"(<c r=")" + std::string(1, char('A' + i)) + R"(1" t="s"><v>)" +
                std::to_string(i) + "</v></c>";
    }
    rows += "</row>";
    int row = 1;
    for (const Record& r : kProjected) {
        // Raised before use, so the records get rows 2 and 3 below the header.
        const std::string n = std::to_string(++row);
        // The ID cell carries no style and so keeps the default format. In row 2, E2 holds the
        // formula C2+50 and the cached 512460. Each row calls textCell just once, so the order in
        // which the operands are evaluated cannot change the string numbers.
        rows += R"(<row r=")" + n + R"(">)" + R"(<c r="A)" + n + R"("><v>)" + std::to_string(r.id) +
                "</v></c>" + textCell("B" + n, r.name) + numberCell("C" + n, r.x1) +
                numberCell("D" + n, r.y1) +
                numberCell("E" + n, r.x2, "<f>C" + n + "+" + text(r.x2 - r.x1) + "</f>") +
                numberCell("F" + n, r.y2) + "</row>";
    }
    // Built after the rows, because building them is what adds the record names to `strings`.
    std::string shared = xml + "<sst " + main + ">";
    for (const auto& s : strings) shared += "<si><t>" + s + "</t></si>";
    shared += "</sst>";
    // A common prefix of the content types below; each use completes it with the kind of part,
    // such as worksheet+xml.
    const std::string type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    // The parts find one another by name: _rels/.rels leads to the workbook, the workbook's rId1
    // leads through its own .rels to sheet1.xml, and that file also names the styles and shared
    // strings. Renaming a part means changing its path in the content types and the relationships.
    // `rel` ends in a slash for the relationship types, which substr drops to get the namespace.
    writeZip(
        d.file("bores.xlsx"),
        {{"[Content_Types].xml",
          xml + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)" +
              R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.)" +
              R"(relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>)" +
              R"(<Override PartName="/xl/workbook.xml" ContentType=")" + type +
              R"(sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" +
              type + R"(worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType=")" + type +
              R"(styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType=")" + type +
              R"(sharedStrings+xml"/></Types>)"},
         {"_rels/.rels",
          xml +
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
              R"(<Relationship Id="rId1" Type=")" + rel +
              R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
         {"xl/workbook.xml", xml + "<workbook " + main + R"( xmlns:r=")" +
                                 rel.substr(0, rel.size() - 1) +
                                 R"("><sheets><sheet name="bores" sheetId="1" r:id="rId1"/>)" +
                                 "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          xml +
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
              R"(<Relationship Id="rId1" Type=")" + rel +
              R"(worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" + rel +
              R"(styles" Target="styles.xml"/><Relationship Id="rId3" Type=")" + rel +
              R"(sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
         {"xl/styles.xml", xml + "<styleSheet " + main +
                               R"(><numFmts count="1"><numFmt numFmtId="164" formatCode=")" +
                               R"(#,##0.00\ &quot;m&quot;"/></numFmts><cellXfs count="2">)" +
                               R"(<xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/>)" +
                               "</cellXfs></styleSheet>"},
         {"xl/sharedStrings.xml", shared},
         {"xl/worksheets/sheet1.xml",
          xml + "<worksheet " + main + "><sheetData>" + rows + "</sheetData></worksheet>"}});
}

// The null geometries make this a table and not a layer. SX is 512410 in the first feature and
// 512000.5 in the second, so the column has to be widened to real over both features.
void geoJsonTable(const test::TempDir& d) {
    test::writeFile(d.file("bores.geojson"), R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "geometry": null, "properties":
 {"ID": 1, "Name": "Süd", "SX": 512410, "SY": 5401720, "EX": 512460, "EY": 5401840}},
{"type": "Feature", "geometry": null, "properties":
 {"ID": 2, "Name": "Nord, Ost", "SX": 512000.5, "SY": 5402000.25, "EX": 512030.5,
  "EY": 5402040.25}}]}
)");
}

// Decides which source columns the output must carry over and which of them are compared with the
// records.
enum class Shape { Table, Points };

// One kind of source with all that both FileSources tests need: how to make it, how the program is
// told of it, what it must list, and what a run must write. The first test uses `source` and
// `listing`, the second `source`, `choices` and the members below.
struct SourceCase {
    const char* name;
    // Writes the source into the test's own folder; `source` then names the file relative to that
    // folder.
    std::function<void(const test::TempDir&)> write;
    Args source;                       // --table/--layer SOURCE
    std::vector<std::string> listing;  // whole lines of `quorvane inputs`, in order
    Args choices;                      // the input and its fields
    Shape shape;
    // The records the output must hold, in this order. It points at a constant of this file, which
    // outlives the tests.
    const std::vector<Record>* records;
    std::string prj;  // a word the output's .prj holds; empty: no .prj
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name;
// without it the parameter would be dumped as raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

// Listings are compared as whole lines, so the two leading spaces belong to the text. ID is
// offered as well because it is numeric; Name is not.
const std::string kTableFields = R"(  From X: "ID", "SX", "SY", "EX", "EY")";
// "[Shape]" stands for the point's own geometry and is offered ahead of the numeric fields.
const std::string kPointFields = R"(  From X: "[Shape]", "TX", "TY")";
const std::string kNotesRefused = "  Notes (table): holds 0 numeric fields; a table needs 4";
// These hold the field choices alone; cases whose source has two layers put --input in front of
// them.
const Args kTableChoices = {"--from-x", "SX", "--from-y", "SY", "--to-x", "EX", "--to-y", "EY"};
const Args kPointChoices = {"--from-x", "[Shape]", "--from-y", "[Shape]",
                            "--to-x",   "TX",      "--to-y",   "TY"};

// Takes `front` by value, so the shared constants passed in stay unchanged and calls can be nested
// to build a longer command line.
Args with(Args front, const Args& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// Binary mode keeps line ends as they are, which the comparison before and after a run needs. A
// file that cannot be opened comes back as an empty string, not as an error.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folder(const std::string& path) {
    // The map sorts by file name, and the list of added files gets its order from that.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(path))
        files[e.path().filename().string()] = bytesOf(e.path().string());
    return files;
}

// GoogleTest makes a new object for each test and case, so every run starts in a fresh folder that
// holds just the source written by SetUp.
class FileSources : public ::testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override { GetParam().write(dir); }
    test::TempDir dir;
};

TEST_P(FileSources, AreOfferedWithTheirNumericFields) {
    const SourceCase& c = GetParam();
    // The sources are bare file names, so the folder they were written to goes along with the
    // command.
    const auto r = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", with({"inputs"}, c.source),
                                    dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    // A result carries the expected line that was not met; the program's whole output is printed
    // beside it, since the cause often lies in a neighbouring line.
    if (auto missing = test::missingLineInOrder(r.out, c.listing)) {
        FAIL() << "no line \"" << *missing << "\" in\n" << r.out;
    }
}

TEST_P(FileSources, RunWritesEveryValueAsRead) {
    const SourceCase& c = GetParam();
    // Taken after SetUp has written the source and before the program runs, so any later
    // difference is the program's doing, for example a journal file left beside a GeoPackage.
    const auto before = folder(dir.path());
    const auto r = test::runToOutput(with(c.source, c.choices), "lines.shp", dir.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    // The only word allowed on standard error: a source's own id column is not copied.
    for (const auto& line : test::linesOf(r.err)) {
        // rfind with position 0 can match only at the start, so this checks that the line begins
        // with the message, whatever follows it.
        EXPECT_EQ(line.rfind("quorvane: input field \"fid\" is not copied", 0), 0u) << line;
    }

    // The sources are untouched, and nothing but the output was added beside them.
    const auto after = folder(dir.path());
    for (const auto& [name, bytes] : before) {
        // Stops the test here if the file is gone, because at() on the next line would throw.
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        // Compares inside EXPECT_TRUE so that a failure prints the file's name and not its binary
        // contents.
        EXPECT_TRUE(after.at(name) == bytes) << name << " was changed";
    }
    std::vector<std::string> added;
    for (const auto& entry : after) {
        if (!before.count(entry.first)) added.push_back(entry.first);
    }
    // Kept in alphabetical order, because `added` comes out of a sorted map and the vectors are
    // compared element by element.
    std::vector<std::string> expected = {"lines.cpg", "lines.dbf", "lines.shp", "lines.shx"};
    // Position 2 lies between lines.dbf and lines.shp, where lines.prj belongs in the sorted list.
    if (!c.prj.empty()) expected.insert(expected.begin() + 2, "lines.prj");
    EXPECT_EQ(added, expected);
    if (!c.prj.empty()) {
        EXPECT_NE(bytesOf(dir.file("lines.prj")).find(c.prj), std::string::npos);
    }

    // The program ran in its own process, so this one has to register the drivers for itself.
    GDALAllRegister();
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(dir.file("lines.shp").c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    OGRLayer* layer = ds->GetLayer(0);
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    std::vector<std::string> names;
    std::vector<OGRFieldType> types;
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        names.push_back(defn->GetFieldDefn(i)->GetNameRef());
        types.push_back(defn->GetFieldDefn(i)->GetType());
    }
    // The input's columns come first and in their own order; the five computed ones follow them.
    const std::vector<std::string> copied = c.shape == Shape::Table
                                                ? Args{"ID", "Name", "SX", "SY", "EX", "EY"}
                                                : Args{"Name", "TX", "TY"};
    EXPECT_EQ(names, with(copied, {"Dist_2D", "From_X", "From_Y", "To_X", "To_Y"}));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // All columns but ID and Name must be real. This catches a coordinate column typed as
        // integer from the first record's whole numbers, or left as text because of decimal
        // commas.
        const OGRFieldType want = names[i] == "ID"     ? OFTInteger
                                  : names[i] == "Name" ? OFTString
                                                       : OFTReal;
        EXPECT_EQ(types[i], want) << names[i];
    }

    // A wrong count ends the test before the records are compared pair by pair, where an extra
    // feature would make at() throw.
    ASSERT_EQ(layer->GetFeatureCount(), static_cast<GIntBig>(c.records->size()));
    std::size_t k = 0;
    for (auto& f : *layer) {
        // Reads the record and then raises k, so the trace on the next line counts from 1.
        const Record& in = c.records->at(k++);
        SCOPED_TRACE("record " + std::to_string(k));
        if (c.shape == Shape::Table) {
            // These columns are plain copies, so they must equal the source exactly; a cut decimal
            // such as 512000 for 512000.5 shows here.
            EXPECT_EQ(f->GetFieldAsInteger("ID"), in.id);
            EXPECT_EQ(f->GetFieldAsDouble("SX"), in.x1);
            EXPECT_EQ(f->GetFieldAsDouble("SY"), in.y1);
            EXPECT_EQ(f->GetFieldAsDouble("EX"), in.x2);
            EXPECT_EQ(f->GetFieldAsDouble("EY"), in.y2);
        } else {
            // TX and TY are the only copied numbers of a point layer; its start point lives in the
            // geometry and is checked through From_X and From_Y.
            EXPECT_EQ(f->GetFieldAsDouble("TX"), in.x2);
            EXPECT_EQ(f->GetFieldAsDouble("TY"), in.y2);
        }
        EXPECT_STREQ(f->GetFieldAsString("Name"), in.name.c_str());
        // From here on the values are the program's own, worked out from the chosen fields. Record
        // 1 runs 50 east and 120 north, so its Dist_2D is 130; record 2 runs 30 and 40, which
        // gives 50.
        EXPECT_EQ(f->GetFieldAsDouble("From_X"), in.x1);
        EXPECT_EQ(f->GetFieldAsDouble("From_Y"), in.y1);
        EXPECT_EQ(f->GetFieldAsDouble("To_X"), in.x2);
        EXPECT_EQ(f->GetFieldAsDouble("To_Y"), in.y2);
        // Dist_2D is written with nine decimals.
        EXPECT_NEAR(f->GetFieldAsDouble("Dist_2D"), std::hypot(in.x2 - in.x1, in.y2 - in.y1), 1e-9);
        // The feature owns the geometry, so it is used within this turn of the loop and not freed.
        const OGRGeometry* g = f->GetGeometryRef();
        ASSERT_TRUE(g);
        // wkbFlatten removes the Z and M flags, so the check is for a line string of any
        // dimension. It also has to hold before toLineString, which casts without a test of its
        // own in release builds.
        ASSERT_EQ(wkbFlatten(g->getGeometryType()), wkbLineString);
        const OGRLineString* line = g->toLineString();
        ASSERT_EQ(line->getNumPoints(), 2);
        // A shapefile stores coordinates as binary doubles, so the vertices are compared exactly
        // and not within a tolerance.
        EXPECT_EQ(line->getX(0), in.x1);
        EXPECT_EQ(line->getY(0), in.y1);
        EXPECT_EQ(line->getX(1), in.x2);
        EXPECT_EQ(line->getY(1), in.y2);
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters and digits. Sources that hold two layers say which to use with --input; the
// others leave it out. The sheet chosen with "|layername=" expects neither a refused layer nor the
// need for --input.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSources,
    ::testing::Values(
        SourceCase{"XlsxWorkbook",
                   [](const test::TempDir& d) { workbook(d, "XLSX", "bores.xlsx"); },
                   {"--table", "bores.xlsx"},
                   {"bores : Table", kTableFields, "Not offered:", kNotesRefused},
                   with({"--input", "bores"}, kTableChoices),
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"OdsWorkbook",
                   [](const test::TempDir& d) { workbook(d, "ODS", "bores.ods"); },
                   {"--table", "bores.ods"},
                   {"bores : Table", kTableFields, "Not offered:", kNotesRefused},
                   with({"--input", "bores"}, kTableChoices),
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"OdsAsLibreOfficeSavesIt",
                   libreOfficeSheet,
                   {"--table", "bores.ods"},
                   {"bores : Table", kTableFields},
                   kTableChoices,
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"XlsxAsExcelSavesIt",
                   excelSheet,
                   {"--table", "bores.xlsx"},
                   {"bores : Table", kTableFields},
                   kTableChoices,
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"OneSheetOfAWorkbook",
                   [](const test::TempDir& d) { workbook(d, "XLSX", "bores.xlsx"); },
                   {"--table", "bores.xlsx|layername=bores"},
                   {"bores : Table", kTableFields},
                   kTableChoices,
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"SemicolonCsvWithDecimalCommas",
                   semicolonCsv,
                   {"--table", "bores.csv"},
                   {"bores : Table", kTableFields},
                   kTableChoices,
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"GeoJsonPoints",
                   geoJsonPoints,
                   {"--layer", "stations.geojson"},
                   {"stations : Shapefile", kPointFields},
                   kPointChoices,
                   Shape::Points,
                   &kLonLat,
                   "GCS_WGS_1984"},
        SourceCase{"GeoJsonWithoutGeometry",
                   geoJsonTable,
                   {"--table", "bores.geojson"},
                   {"bores : Table", kTableFields},
                   kTableChoices,
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"GeoPackageWholeItsTable",
                   geoPackage,
                   {"--table", "survey.gpkg"},
                   {"legs : Table", kTableFields, "stations : Shapefile", kPointFields},
                   with({"--input", "legs"}, kTableChoices),
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"GeoPackageWholeItsPoints",
                   geoPackage,
                   {"--layer", "survey.gpkg"},
                   {"legs : Table", kTableFields, "stations : Shapefile", kPointFields},
                   with({"--input", "stations"}, kPointChoices),
                   Shape::Points,
                   &kProjected,
                   "ETRS_1989_UTM_Zone_32N"},
        SourceCase{"GeoPackageTableByName",
                   geoPackage,
                   {"--table", "survey.gpkg|layername=legs"},
                   {"legs : Table", kTableFields},
                   kTableChoices,
                   Shape::Table,
                   &kProjected,
                   ""},
        SourceCase{"GeoPackagePointsByName",
                   geoPackage,
                   {"--layer", "survey.gpkg|layername=stations"},
                   {"stations : Shapefile", kPointFields},
                   kPointChoices,
                   Shape::Points,
                   &kProjected,
                   "ETRS_1989_UTM_Zone_32N"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value that is no number never arrives as one: with a declared type its record fails and
// names the field; without one the column is text and is not offered.
struct BadValueCase {
    const char* name;
    std::function<void(const test::TempDir&)> write;
    Args source;
    // In the cases below, 1 goes with a record that fails during the run, after earlier ones were
    // written, and 2 with a choice of field that is refused before anything is written.
    int status;
    std::vector<std::string> words;  // in standard error
    std::size_t linesWritten;        // the records before the bad one
};

void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

// Writes one good record and a second whose SX is `value`, which must hold no semicolon or line
// break or the columns would shift. The good record uses decimal commas, so the file as a whole is
// still read in that form.
void semicolonWith(const test::TempDir& d, const std::string& value, bool declared) {
    test::writeFile(d.file("bores.csv"), "ID;SX;SY;EX;EY\n1;512000,5;5402000;512030,5;5402040\n2;" +
                                             value + ";5402000;512030,5;5402040\n");
    // GDAL's CSV driver takes column types from a .csvt file of the same base name, one per column
    // in order. Without it the type of SX has to come from the values, and one that is no number
    // makes the column text.
    if (declared) test::writeFile(d.file("bores.csvt"), "Integer,Real,Real,Real,Real\n");
}

// Has no SetUp; the test writes the source itself as its first step.
class FileSourceBadValues : public ::testing::TestWithParam<BadValueCase> {
protected:
    test::TempDir dir;
};

TEST_P(FileSourceBadValues, FailTheRecordOrAreNotOffered) {
    const BadValueCase& c = GetParam();
    c.write(dir);
    // SX is asked for even where it is not offered, which is what brings out the refusal in the
    // cases with status 2.
    const auto r = test::runToOutput(with(c.source, kTableChoices), "lines.shp", dir.path());
    EXPECT_EQ(r.status, c.status) << r.describe();
    // Each text may stand anywhere in standard error; their order is not checked.
    for (const auto& w : c.words) EXPECT_NE(r.err.find(w), std::string::npos) << w << "\n" << r.err;

    std::size_t written = 0;
    // No output file counts as zero lines written, which is what the refused cases expect.
    if (fs::exists(dir.file("lines.shp"))) {
        GDALAllRegister();
        GDALDatasetUniquePtr ds(
            GDALDataset::Open(dir.file("lines.shp").c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        ASSERT_TRUE(ds);
        for (auto& f : *ds->GetLayer(0)) {
            ++written;
            // The one line that may be there comes from the first record, whose "512000,5" must
            // have been read as 512000.5. Any other value would mean that the bad record got
            // through.
            EXPECT_EQ(f->GetFieldAsDouble("From_X"), 512000.5);
        }
    }
    EXPECT_EQ(written, c.linesWritten);
}

// "512.000,5" and "n/a" are tried with SX declared real, so the second record fails and one line
// remains. "512,000,5" comes without a declaration: two commas make no number, the column becomes
// text, and the choice of SX is refused with nothing written.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSourceBadValues,
    ::testing::Values(
        BadValueCase{"SemicolonThousandsSeparatorDeclaredReal",
                     [](const test::TempDir& d) { semicolonWith(d, "512.000,5", true); },
                     {"--table", "bores.csv"},
                     1,
                     {"The record with object id 2 does not read as the source holds it",
                      "Invalid value type found in record 2 for field SX"},
                     1},
        BadValueCase{"SemicolonWordDeclaredReal",
                     [](const test::TempDir& d) { semicolonWith(d, "n/a", true); },
                     {"--table", "bores.csv"},
                     1,
                     {"The record with object id 2 does not read as the source holds it",
                      "Invalid value type found in record 2 for field SX"},
                     1},
        BadValueCase{"SemicolonTwoCommas",
                     [](const test::TempDir& d) { semicolonWith(d, "512,000,5", false); },
                     {"--table", "bores.csv"},
                     2,
                     {R"("From X" has no entry "SX")"},
                     0},
        BadValueCase{"SheetNumbersStoredAsText",
                     [](const test::TempDir& d) {
                         // The values stay as they are and only the type of SX, the third field,
                         // changes, so the sheet holds text cells that look like numbers.
                         test::VectorFixture fx = tableFixture("bores");
                         fx.fields[2].type = OFTString;
                         writeLayers("XLSX", d.file("bores.xlsx"), {fx});
                     },
                     {"--table", "bores.xlsx"},
                     2,
                     {R"("From X" has no entry "SX")"},
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

// Why a column that holds numbers is not offered: the hint names the value and its record by the
// object id the error reports use (a sheet's row), and counts a decimal comma as a number.
TEST(FileSourceHints, NameTheValueThatMadeANumberColumnText) {
    const struct {
        const char* what;
        std::function<void(const test::TempDir&)> write;
        Args source;
        // Compared with a whole line of the listing, so the two leading spaces count.
        std::string hint;
    } cases[] = {
        {"semicolon CSV, decimal commas elsewhere",
         [](const test::TempDir& d) { semicolonWith(d, "n/a", false); },
         {"--table", "bores.csv"},
         R"(  text column "SX" holds numbers, but the record with object id 2 holds "n/a", which made it text)"},
        {"sheet, the text in its third row",
         [](const test::TempDir& d) {
             // rows[1].values[2] is the SX of the second record. The header fills the sheet's
             // first row, so this record is in row 3 and the hint calls it object id 3, while the
             // CSV case above says 2 for its second record.
             test::VectorFixture fx = tableFixture("bores");
             // A real column could not take "n/a" as it stands, so the type has to become text
             // together with the value.
             fx.fields[2].type = OFTString;
             fx.rows[1].values[2] = "n/a";
             writeLayers("XLSX", d.file("bores.xlsx"), {fx});
         },
         {"--table", "bores.xlsx"},
         R"(  text column "SX" holds numbers, but the record with object id 3 holds "n/a", which made it text)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one case's source from being seen by the next.
        test::TempDir dir;
        c.write(dir);
        const auto r = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane",
                                        with({"inputs"}, c.source), dir.path());
        // A column that is not offered is no error, so the listing still ends with status 0.
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_THAT(test::linesOf(r.out), ::testing::Contains(c.hint)) << r.out;
    }
}

// While it lives, opens each FIFO for writing whenever a reader waits on it, so that a program
// that opened one goes on (it reads nothing), and counts how often that was.
class FifoWatch {
public:
    // Starts polling at once, so the FIFOs should exist and the watcher should be built before the
    // program under test is started.
    explicit FifoWatch(std::vector<std::string> fifos)
        : fifos_(std::move(fifos)), thread_([this] {
              while (!done_) {
                  for (const std::string& fifo : fifos_) {
                      // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody
                      // reads it, and succeeds when a reader has it open or is blocked opening it.
                      // Success also releases that reader, and the close that follows gives it an
                      // end of file.
                      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                      if (fd < 0) continue;  // no reader waits
                      // A reader that stays open over several rounds is counted again in each, so
                      // the number is reliable only as zero or not zero.
                      ++waits_;
                      ::close(fd);
                  }
                  // The pause keeps the thread from spinning and bounds how long the destructor
                  // waits for it.
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    // The flag has to be set before the join, or the loop would not end; and without the join,
    // destroying a running std::thread would terminate the test program.
    ~FifoWatch() {
        done_ = true;
        thread_.join();
    }
    // The thread holds `this`, so a copy would leave it working on the original's members.
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;
    int waits() const { return waits_; }

private:
    std::vector<std::string> fifos_;
    // Atomic, like waits_, because the test's thread and the polling thread both use it without a
    // lock.
    std::atomic<bool> done_{false};
    std::atomic<int> waits_{0};
    // Must stay the last member: members are initialised in the order declared, and the thread
    // reads the three above as soon as it starts.
    std::thread thread_;
};

// A FIFO or a device is no data file: a source that is one, or a file of the source's that GDAL
// would open with it, is refused before GDAL waits on it for a writer.
TEST(SpecialFileSources, AreRefusedWithoutWaiting) {
    test::TempDir d;
    // A good table beside the special files, so the runs have a valid --input and fields to choose
    // and can fail only over the FIFO.
    test::writeFixture("CSV", d.file("legs.csv"), tableFixture("legs"));
    test::writeFixture("ESRI Shapefile", d.file("stations.shp"), stationsFixture());
    // mkfifo fails if the name is taken, so the real .dbf makes way for a FIFO of the same name.
    // The .shp itself stays a regular file, and the program has to look at the files that belong
    // to it.
    fs::remove(d.file("stations.dbf"));
    for (const char* fifo : {"pipe.csv", "stations.dbf"})
        ASSERT_EQ(::mkfifo(d.file(fifo).c_str(), 0600), 0) << fifo;
    // Mixes the good table with both bad sources, so the messages show that the position in the
    // document is named for a table and for a layer.
    test::writeFile(d.file("map.json"), R"({"maps": [{"name": "Layers", "tables": [
        {"name": "legs", "source": "legs.csv"}, {"name": "pipe", "source": "pipe.csv"}],
        "layers": [{"name": "st", "source": "stations.shp"}]}]})");
    const struct {
        const char* what;
        Args source;
        int status;
        // Pieces of standard error that must appear in this order; the text between them is left
        // open.
        std::vector<std::string> err;
    } cases[] = {
        {"a FIFO as a table",
         {"--table", "pipe.csv"},
         2,
         {"quorvane: --table pipe.csv: the source cannot be opened: pipe.csv is a FIFO; only "
          "regular files and folders are read"}},
        {"a shapefile whose .dbf is a FIFO",
         {"--table", "legs.csv", "--layer", "stations.shp"},
         2,
         {"quorvane: --layer stations.shp: the source cannot be opened: stations.dbf is a FIFO"}},
        // As any source that cannot be opened: a table or layer that is not valid, which the
        // tool reports when it loads the input list.
        {"a document's sources",
         {"--map", "map.json"},
         1,
         {"quorvane: map.json: maps[0].tables[1] \"pipe\": cannot open pipe.csv: ",
          "pipe.csv is a FIFO; only regular files and folders are read",
          "quorvane: map.json: maps[0].layers[0] \"st\": cannot open stations.shp: ",
          "stations.dbf is a FIFO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives through the run and ends with the case. If the program did open a FIFO, the
        // watcher would let it go on, so the test fails on the count and does not hang.
        FifoWatch watch({d.file("pipe.csv"), d.file("stations.dbf")});
        // The nested calls build: run, the source, --input legs, the four field choices, then the
        // records and the output.
        const auto r = test::runProgram(
            QUORVANE_BINARY_DIR "/bin/quorvane",
            with(with({"run"}, c.source), with(with({"--input", "legs"}, kTableChoices),
                                               {"--records", "all", "--output", "o.shp"})),
            d.path());
        EXPECT_EQ(watch.waits(), 0) << "the program opened a FIFO";
        EXPECT_EQ(r.status, c.status) << r.describe();
        std::size_t at = 0;
        for (const std::string& part : c.err) {
            // Searches from the end of the previous match, which enforces the order. A piece that
            // is not found leaves `at` where it was, so the remaining pieces are still checked.
            const std::size_t found = r.err.find(part, at);
            EXPECT_NE(found, std::string::npos) << "no \"" << part << "\" in\n" << r.err;
            if (found != std::string::npos) at = found + part.size();
        }
        // remove() returns false for a file that is not there and does not throw, so this clears
        // the folder for the next case whether or not output was written.
        fs::remove(d.file("o.shp")), fs::remove(d.file("o.shx")), fs::remove(d.file("o.dbf"));
        fs::remove(d.file("o.cpg"));
    }
}

// GDAL's virtual paths are not checked, and one may wait on a FIFO inside: one SIGTERM ends it.
TEST(SpecialFileSources, OneStopSignalEndsAWaitingOpen) {
    test::TempDir d;
    // No FifoWatch here: with no writer the open stays blocked, which is the state the signal has
    // to end.
    ASSERT_EQ(::mkfifo(d.file("pipe.csv.gz").c_str(), 0600), 0);
    // timeout sends SIGTERM after 1 second and SIGKILL 20 seconds later if the program is still
    // running. --preserve-status makes it return the program's status and not its own 124.
    const auto r = test::runProgram(
        "/usr/bin/timeout",
        with({"--preserve-status", "--kill-after", "20", "1", QUORVANE_BINARY_DIR "/bin/quorvane",
              "run", "--table", "/vsigzip/pipe.csv.gz", "--input", "pipe"},
             with(kTableChoices, {"--records", "all", "--output", "o.shp"})),
        d.path());
    // 128 + 15 gives 143. A program that sat through the first signal would be killed and end with
    // 137, so this also shows that one SIGTERM was enough.
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.describe();
    // The message shows that the program noticed the signal and reported it, which a process
    // simply killed by SIGTERM could not do.
    EXPECT_THAT(r.err, ::testing::HasSubstr(
                           "quorvane: interrupted by SIGTERM while opening a source; nothing "
                           "was written"));
    EXPECT_FALSE(fs::exists(d.file("o.shp")));
}

}  // namespace
