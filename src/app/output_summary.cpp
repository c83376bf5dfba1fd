#include "app/output_summary.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace app {

std::string summarizeOutput(const std::string& shapefilePath) {
    std::string path = shapefilePath;
    if (path.size() < 4 || (path.compare(path.size() - 4, 4, ".shp") != 0 &&
                            path.compare(path.size() - 4, 4, ".SHP") != 0))
        path += ".shp";
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds || ds->GetLayerCount() < 1) return "wrote " + path + " (cannot read it back)\n";
    OGRLayer* layer = ds->GetLayer(0);
    std::string fields;
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        fields += (i ? ", " : "") + std::string(defn->GetFieldDefn(i)->GetNameRef());
    const GIntBig count = layer->GetFeatureCount();
    return "wrote " + path + ": " + std::to_string(count) + (count == 1 ? " line" : " lines") +
           "\n  fields: " + fields + "\n";
}

}  // namespace app
