/*
 * Supplies dialog tests with small vector layers, a scripted user and plain strings to compare.
 * The field helpers feed records, whose fixture memoryData turns into an in-memory dataset.
 * DialogSession queues steps for the user and shows the form; prompts and callStack then boil the
 * transcript and the error reports down to lists of strings.
 */
#include "support/dialog_session.h"

#include <sstream>

namespace test {
namespace {

FixtureField field(const std::string& name, OGRFieldType type, OGRFieldSubType subtype = OFSTNone) {
    return {.name = name, .type = type, .subtype = subtype};
}

// wkbFlatten drops the Z and M flags, so a 3D type gets the same 2D text. For n = 2 the polygon is
// the triangle (0 0,2 0,2 2,0 0); n = 0 would collapse lines and polygons to a point. Types
// without a case give an empty text.
std::string geometryAt(OGRwkbGeometryType geometry, int n) {
    const std::string p = std::to_string(n) + " " + std::to_string(n);
    switch (wkbFlatten(geometry)) {
        case wkbPoint:
            return "POINT (" + p + ")";
        case wkbMultiPoint:
            return "MULTIPOINT ((" + p + "))";
        case wkbLineString:
            return "LINESTRING (0 0," + p + ")";
        case wkbPolygon:
            return "POLYGON ((0 0," + std::to_string(n) + " 0," + p + ",0 0))";
        default:
            return "";
    }
}

}  // namespace

FixtureField realField(const std::string& name) { return field(name, OFTReal); }
FixtureField integerField(const std::string& name) { return field(name, OFTInteger); }
FixtureField smallIntegerField(const std::string& name) {
    return field(name, OFTInteger, OFSTInt16);
}
FixtureField singleField(const std::string& name) { return field(name, OFTReal, OFSTFloat32); }
FixtureField bigIntegerField(const std::string& name) { return field(name, OFTInteger64); }
FixtureField textField(const std::string& name) { return field(name, OFTString); }
FixtureField dateField(const std::string& name) { return field(name, OFTDate); }

VectorFixture records(OGRwkbGeometryType geometry, std::vector<FixtureField> fields, int rows) {
    VectorFixture fx;
    fx.geometry = geometry;
    fx.fields = std::move(fields);
    for (int n = 1; n <= rows; ++n) {
        FixtureRow row;
        // Reads fx.fields, since the parameter has been moved from by now; values keep the field
        // order.
        for (const FixtureField& f : fx.fields) {
            row.values.push_back(f.type == OFTString ? std::string("t")
                                 : f.type == OFTDate ? std::string("2020-01-01")
                                                     : std::to_string(n));
        }
        row.wkt = geometryAt(geometry, n);
        fx.rows.push_back(std::move(row));
    }
    return fx;
}

void* memoryData(OGRwkbGeometryType geometry, std::vector<FixtureField> fields, int rows) {
    return createFixture("Memory", "", records(geometry, std::move(fields), rows));
}

// run_ takes the application and the user, so it is declared after builder_ and user_; being
// destroyed first, it goes while both still exist.
DialogSession::DialogSession()
    : user_(std::make_shared<forms::scripted::ScriptedRuntime>()),
      run_(builder_.application(), user_) {}

DialogSession::~DialogSession() = default;

void DialogSession::play(forms::Form& form, std::initializer_list<forms::scripted::Step> steps) {
    // The steps must be queued before Show, which plays them. Later calls add to the same user, so
    // the transcript spans the whole session.
    user_->add(steps);
    form.Show();
}

std::vector<std::string> DialogSession::prompts() const {
    using forms::scripted::Event;
    std::vector<std::string> lines;
    for (const Event& e : user_->transcript()) {
        switch (e.kind) {
            case Event::Kind::Beep:
                lines.push_back("beep");
                break;
            case Event::Kind::MsgBox:
                lines.push_back("box " + e.title + " | " + e.text + " | " +
                                std::to_string(e.style) + " -> " +
                                (e.answered ? std::to_string(e.value) : "none"));
                break;
            case Event::Kind::Chooser:
                // An unanswered chooser is told apart first; only an answered one without a path
                // counts as "cancel".
                lines.push_back("chooser " + e.fileName + " -> " +
                                (!e.answered ? std::string("none")
                                 : e.path    ? *e.path
                                             : "cancel"));
                break;
            default:
                break;
        }
    }
    return lines;
}

std::vector<std::string> callStack(const std::string& report) {
    std::vector<std::string> names;
    std::istringstream in(report);
    std::string line;
    bool inStack = false;
    while (std::getline(in, line)) {
        // With CRLF line ends the empty line would still hold a '\r' and the stack would never be
        // found to start.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inStack) {
            inStack = line.empty();  // the stack follows the heading's empty line
            continue;
        }
        if (line.empty() || line[0] != '\t') break;
        // The space's index counts the leading tab, so used as a length from 1 it keeps the space:
        // in "\tICommand_OnClick 12" it is 17, giving the 16 letters plus the space. Without a
        // space the rest of the line is taken.
        names.push_back(line.substr(
            1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ')));
    }
    return names;
}

}  // namespace test
