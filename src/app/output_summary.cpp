#include "app/output_summary.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "host/gdal/gdal_error.h"
#include "host/gdal/shapefile_check.h"
#include "host/notices.h"
#include "host/shapefile_parts.h"

namespace app {
namespace {

[[noreturn]] void unreadable(const std::string& path, const std::string& why) {
    throw OutputUnreadable("the run wrote " + path + " but cannot read it back: " + why);
}

}  // namespace

std::string summarizeOutput(const std::string& chosenPath) {
    const std::string base = host::shapefileBase(chosenPath);
    const std::string path = base + ".shp";
    host::gdal::ensureDriversRegistered();
    const host::gdal::GdalMessages messages;
    const char* const drivers[] = {"ESRI Shapefile", nullptr};
    CPLErrorReset();
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
    if (!ds || ds->GetLayerCount() < 1) {
        const std::string reason = messages.lastFailure();
        unreadable(path, reason.empty() ? "GDAL finds no shapefile there" : reason);
    }
    OGRLayer* layer = ds->GetLayer(0);
    const GIntBig count = layer->GetFeatureCount();
    if (count < 0 || messages.failed())
        unreadable(path, "counting its features failed: " + messages.lastFailure());
    const std::string problem = host::gdal::shapefileDisagreement(base, base, count);
    if (!problem.empty()) unreadable(path, problem);
    for (const auto& m : messages.messages()) host::notice("reading " + path + ": " + m.text);

    std::string fields;
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        fields += (i ? ", " : "") + std::string(defn->GetFieldDefn(i)->GetNameRef());
    return "wrote " + path + ": " + std::to_string(count) + (count == 1 ? " line" : " lines") +
           "\n  fields: " + fields + "\n";
}

}  // namespace app
