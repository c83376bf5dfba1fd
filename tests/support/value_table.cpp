/*
 * Writes a small table of awkward values and reads layers back in one canonical text form, so
 * output from formats with different type systems can be compared value by value. points() makes
 * the input and kPoints the arguments for a run over it; readLayer() then opens a layer, passes
 * each field through canonical() and files the result under the feature's "k". Types and subtypes
 * are kept apart from the values, because canonical text hides them: integer 3 and real 3 both
 * read "3".
 */
#include "support/value_table.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "support/gdal_fixture.h"

namespace test {
namespace {

// 300 bytes of UTF-8: 150 two-byte letters.
std::string utf8Text() {
    std::string text;
    // Two different letters alternate, so a swapped or dropped letter shows, and a cut after an
    // odd byte count splits one.
    for (int i = 0; i < 150; ++i) text += i % 2 ? "\xC3\xA9" : "\xC5\x93";
    return text;
}

std::string shortest(double v) {
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double, so
    // 0.1 stays "0.1" and neighbouring doubles differ.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

std::string dateText(int y, int m, int d, int h, int mi, float s) {
    char buf[64];
    // %06.3f pads seconds to six characters, 5 giving "05.000"; a plain date gets "00:00:00.000"
    // and so equals a date-time at midnight.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%06.3f", y, m, d, h, mi, s);
    return buf;
}

// A field's value in one text for any format: numbers as their shortest exact text, dates with
// their time of day. A text field of a format without types (CSV) is read as the type of the
// input's field `as`; text that does not read wholly as one stays as it is, and differs.
std::string canonical(const OGRFeature& f, int i, OGRFieldType as) {
    if (!f.IsFieldSetAndNotNull(i)) return "<null>";
    const OGRFieldType type = f.GetFieldDefnRef(i)->GetType();
    const std::string text = f.GetFieldAsString(i);
    if (type == OFTString && as != OFTString) {
        char* end = nullptr;
        if (as == OFTInteger || as == OFTInteger64) {
            const long long v = std::strtoll(text.c_str(), &end, 10);
            // end stops at the first unread character: "12" gives "12", but "12a" gives "text
            // 12a", which matches no number.
            return *end ? "text " + text : std::to_string(v);
        }
        if (as == OFTReal) {
            const double v = std::strtod(text.c_str(), &end);
            return *end ? "text " + text : shortest(v);
        }
        OGRField parsed;
        if (!OGRParseDate(text.c_str(), &parsed, 0)) return "text " + text;
        return dateText(parsed.Date.Year, parsed.Date.Month, parsed.Date.Day, parsed.Date.Hour,
                        parsed.Date.Minute, parsed.Date.Second);
    }
    switch (type) {
        case OFTInteger:
        case OFTInteger64:
            return std::to_string(f.GetFieldAsInteger64(i));
        case OFTReal:
            return shortest(f.GetFieldAsDouble(i));
        case OFTDate:
        case OFTDateTime: {
            int y, m, d, h, mi, tz;
            float s;
            f.GetFieldAsDateTime(i, &y, &m, &d, &h, &mi, &s, &tz);
            return dateText(y, m, d, h, mi, s);
        }
        default:
            return text;
    }
}

}  // namespace

// The layer has no folder in its name, so the program must be run in the folder given to points().
const Args kPoints = {"--layer", "pts.gpkg", "--input",   "pts",    "--from-x",
                      "[Shape]", "--from-y", "[Shape]",   "--to-x", "TX",
                      "--to-y",  "TY",       "--records", "all"};

void points(const TempDir& d) {
    VectorFixture fx;
    fx.layer = "pts";
    fx.geometry = wkbPoint;
    fx.epsg = 4326;
    fx.fields = {{"k", OFTInteger},
                 {"TX", OFTReal},
                 {"TY", OFTReal},
                 {"n", OFTInteger},
                 {"big", OFTInteger64},
                 {"r", OFTReal},
                 {"t", OFTString},
                 {"d", OFTDate},
                 {"dt", OFTDateTime},
                 {"a_field_name_of_thirty_bytes__", OFTInteger},
                 {"b", OFTInteger, OFSTBoolean}};
    // Values go by position in fields. 9007199254740993 is 2^53 + 1, which a double would round to
    // 9007199254740992. The second record keeps k, TX and TY, so it still has a key and a line to
    // draw.
    fx.rows = {
        {{"1", "3", "4", "-2147483648", "9007199254740993", "0.12345678901234568", utf8Text(),
          "2024-02-29", "1999-12-31 23:59:59", "10", "1"},
         "POINT (123.12345678901235 -45.000000000000014)"},
        {{"2", "3", "4", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt},
         "POINT (0 0)"},
        {{"3", "-0.5", "89.999999999999986", "7", "-9223372036854775807",
          "-1.0000000000000002e-300", "tab\there, \"quoted\"; and more", "0001-01-01",
          "2020-06-15 12:00:00", "30", "0"},
         "POINT (-179.99999999999997 0.1)"},
    };
    writeFixture("GPKG", d.file("pts.gpkg"), fx);
}

Layer readLayer(const std::string& path, const std::string& layerName,
                const std::map<std::string, OGRFieldType>& as) {
    GDALAllRegister();
    // An empty CSV cell must read as null to match the "<null>" of the input.
    const char* const options[] = {"EMPTY_STRING_AS_NULL=YES", nullptr};
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                              nullptr, options, nullptr));
    if (!ds) throw std::runtime_error("GDAL cannot open " + path);
    OGRLayer* layer = layerName.empty() ? ds->GetLayer(0) : ds->GetLayerByName(layerName.c_str());
    if (!layer) throw std::runtime_error(path + " has no layer " + layerName);
    Layer out;
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        out.types[defn->GetFieldDefn(i)->GetNameRef()] = defn->GetFieldDefn(i)->GetType();
        out.subtypes[defn->GetFieldDefn(i)->GetNameRef()] = defn->GetFieldDefn(i)->GetSubType();
    }
    for (auto& feature : *layer) {
        const int key = feature->GetFieldIndex("k");
        const std::string k = feature->GetFieldAsString(key);
        // k must be unique: a second feature with the same one would overwrite the record and add
        // its points to the same line.
        Record& record = out.records[k];
        for (int i = 0; i < feature->GetFieldCount(); ++i) {
            const std::string name = feature->GetFieldDefnRef(i)->GetNameRef();
            const auto input = as.find(name);
            record[name] = canonical(*feature, i, input == as.end() ? OFTString : input->second);
        }
        // wkbFlatten drops the Z and M marks, so lines with heights count too; other geometries
        // leave no entry. A line from (0, 0) to (3, 4) is stored as 0, 0, 3, 4.
        if (const OGRGeometry* g = feature->GetGeometryRef();
            g && wkbFlatten(g->getGeometryType()) == wkbLineString) {
            for (const OGRPoint& p : *g->toLineString()) {
                out.lines[k].push_back(p.getX());
                out.lines[k].push_back(p.getY());
            }
        }
    }
    return out;
}

}  // namespace test
