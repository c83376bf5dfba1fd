/*
 * Runs a Python script that reads a shapefile with pyshp, then copies the JSON it prints into
 * plain structs. A failed run, a missing key or a value of the wrong type throws, so no
 * half-filled result comes back.
 */
#include "support/pyshp_reader.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "support/run_program.h"

namespace test {

PyshpShapefile readWithPyshp(const std::string& path) {
    // Debian's interpreter, where python3-pyshp is installed, whatever else is on PATH.
    const ProgramResult r =
        runProgram("/usr/bin/python3", {QUORVANE_SOURCE_DIR "/tests/support/pyshp_dump.py", path});
    if (r.status != 0) throw std::runtime_error("pyshp: " + r.describe());
    const auto j = nlohmann::json::parse(r.out);
    PyshpShapefile out;
    out.shapeType = j.at("shape_type").get<int>();
    out.count = j.at("count").get<int>();
    for (const auto& f : j.at("fields")) {
        out.fields.push_back({f.at("name").get<std::string>(), f.at("type").get<std::string>(),
                              f.at("width").get<int>(), f.at("decimals").get<int>()});
    }
    for (const auto& rec : j.at("records")) {
        PyshpShapefile::Record record;
        for (const auto& p : rec.at("points"))
            record.points.push_back(p.get<std::vector<double>>());
        record.z = rec.at("z").get<std::vector<double>>();
        // A null becomes the text None. The other values must already be JSON strings, because
        // get<std::string>() throws on a number instead of converting it.
        for (const auto& v : rec.at("values"))
            record.values.push_back(v.is_null() ? "None" : v.get<std::string>());
        out.records.push_back(std::move(record));
    }
    return out;
}

}  // namespace test
