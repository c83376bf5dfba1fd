/*
 * Opens a dataset through GDAL and copies the first layer's fields, spatial reference and features
 * into plain structs, so nothing in the result depends on the dataset once it closes. Field values
 * are kept as GDAL's text, with null as nullopt, and the accessors on FeatureInfo and LayerInfo
 * look them up by name.
 */
#include "support/shapefile_reader.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <stdexcept>

namespace test {

bool FeatureInfo::isSet(const std::string& field) const {
    auto it = values.find(field);
    return it != values.end() && it->second.has_value();
}

double FeatureInfo::number(const std::string& field) const {
    auto it = values.find(field);
    // A missing name and a null value throw different messages, so a failed test tells a lost
    // field from an unset one.
    if (it == values.end()) throw std::runtime_error("no field " + field);
    if (!it->second) throw std::runtime_error("field " + field + " is null");
    return std::stod(*it->second);
}

std::string FeatureInfo::text(const std::string& field) const {
    auto it = values.find(field);
    if (it == values.end()) throw std::runtime_error("no field " + field);
    // Null and empty text both come back as ""; isSet tells them apart.
    return it->second.value_or("");
}

bool LayerInfo::hasField(const std::string& name) const {
    for (const auto& f : fields)
        if (f.name == name) return true;
    return false;
}

// The reference points into fields, so the LayerInfo must outlive it.
const FieldInfo& LayerInfo::field(const std::string& name) const {
    for (const auto& f : fields)
        if (f.name == name) return f;
    throw std::runtime_error("no field " + name);
}

LayerInfo readShapefile(const std::string& path) {
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds) throw std::runtime_error("GDAL cannot open " + path + ": " + CPLGetLastErrorMsg());
    OGRLayer* layer = ds->GetLayer(0);
    if (!layer) throw std::runtime_error(path + " has no layer");
    LayerInfo info;
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    info.geometryType = OGRGeometryTypeToName(defn->GetGeomType());
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        const OGRFieldDefn* f = defn->GetFieldDefn(i);
        info.fields.push_back({f->GetNameRef(), OGRFieldDefn::GetFieldTypeName(f->GetType()),
                               f->GetWidth(), f->GetPrecision()});
    }
    if (const OGRSpatialReference* srs = layer->GetSpatialRef()) {
        char* wkt = nullptr;
        // exportToWkt allocates the string, which the caller must release with CPLFree.
        srs->exportToWkt(&wkt);
        info.srsWkt = wkt ? wkt : "";
        CPLFree(wkt);
    }
    // Checked on disk, apart from srsWkt: for roads.shp this looks for roads.prj beside it.
    info.hasPrj = std::filesystem::exists(std::filesystem::path(path).replace_extension(".prj"));
    layer->ResetReading();
    for (auto& feature : *layer) {
        FeatureInfo fi;
        fi.fid = feature->GetFID();
        if (const OGRGeometry* g = feature->GetGeometryRef()) fi.wkt = g->exportToWkt();
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            std::optional<std::string> v;
            if (feature->IsFieldSetAndNotNull(i)) v = feature->GetFieldAsString(i);
            fi.values[defn->GetFieldDefn(i)->GetNameRef()] = v;
        }
        info.features.push_back(std::move(fi));
    }
    return info;
}

std::string fmt(double v) {
    char buf[64];
    // 0.1 + 0.2 prints as 0.3 here, since %.15g rounds away the error in the 17th digit.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

}  // namespace test
