#include "app/output_summary.h"

#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/shapefile_parts.h"
#include "host/shown_text.h"

namespace app {
namespace {

[[noreturn]] void unreadable(const std::string& path, const std::string& why) {
    throw OutputUnreadable("the run wrote " + path + " but cannot read it back: " + why);
}

}  // namespace

// The headers are read directly rather than by opening the output with GDAL, which reads the
// whole index into memory (16 bytes a record): the summary would then be the run's peak.
std::string summarizeOutput(const std::string& chosenPath) {
    const std::string base = host::shapefileBase(chosenPath);
    const std::string path = base + ".shp";
    std::string problem;
    const auto dbf = host::gdal::readDbfHeader(base + ".dbf", base + ".dbf", problem);
    if (!dbf) unreadable(path, problem);
    problem = host::gdal::shapefileDisagreement(base, base, dbf->records);
    if (!problem.empty()) unreadable(path, problem);

    std::string fields;
    for (const std::string& name : dbf->fields)
        fields += (fields.empty() ? "" : ", ") + host::shownText(name);
    return "wrote " + host::shownText(path) + ": " + std::to_string(dbf->records) +
           (dbf->records == 1 ? " line" : " lines") + "\n  fields: " + fields + "\n";
}

std::string leftOnDisk(const std::string& chosenPath, const std::string& record) {
    const std::string base = host::shapefileBase(chosenPath);
    const std::string path = base + ".shp";
    if (host::existingShapefileParts(chosenPath).empty()) return "nothing was made at " + path;
    std::string problem;
    const auto dbf = host::gdal::readDbfHeader(base + ".dbf", base + ".dbf", problem);
    if (dbf) problem = host::gdal::shapefileDisagreement(base, base, dbf->records);
    if (!problem.empty()) return path + " is incomplete: " + problem;
    if (dbf->records == 0) return path + " holds no line: the run ended at its first record";
    const std::string lines =
        dbf->records == 1 ? "one line" : std::to_string(dbf->records) + " lines";
    return path + " holds the " + lines + " written before " + record;
}

}  // namespace app
