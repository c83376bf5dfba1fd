/*
 * Builds a GDAL vector dataset from a plain description in the order GDAL needs: driver, dataset,
 * layer, fields, then features, since a feature takes its shape from the layer's definition. A
 * step that reports failure throws with GDAL's last error message, and the owning pointers release
 * what was built so far. One entry point hands the open dataset to its caller, the other closes it
 * at once.
 */
#include "support/gdal_fixture.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <stdexcept>

namespace test {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + CPLGetLastErrorMsg());
}

}  // namespace

void* createFixture(const std::string& driverName, const std::string& path,
                    const VectorFixture& fx) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    if (!driver) fail("no driver " + driverName);
    GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) fail("cannot create " + path);

    OGRSpatialReference srs;
    // Coordinates are taken as x, y, the way the WKT gives them; EPSG:4326 itself puts latitude
    // first.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (fx.epsg != 0 && srs.importFromEPSG(fx.epsg) != OGRERR_NONE) fail("no EPSG code");
    CPLStringList options;
    for (const auto& o : fx.layerOptions) options.AddString(o.c_str());
    OGRLayer* layer =
        ds->CreateLayer(fx.layer.c_str(), fx.epsg ? &srs : nullptr, fx.geometry, options.List());
    if (!layer) fail("cannot create layer " + fx.layer);
    for (const auto& f : fx.fields) {
        OGRFieldDefn defn(f.name.c_str(), f.type);
        defn.SetSubType(f.subtype);
        defn.SetWidth(f.width);
        defn.SetPrecision(f.precision);
        if (layer->CreateField(&defn) != OGRERR_NONE) fail("cannot create field " + f.name);
    }
    for (const auto& row : fx.rows) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            if (row.values[i]) {
                feature->SetField(static_cast<int>(i), row.values[i]->c_str());
            } else {
                // With two values for three fields the loop ends early and the third stays unset,
                // which differs from this explicit null.
                feature->SetFieldNull(static_cast<int>(i));
            }
        }
        if (!row.wkt.empty()) {
            OGRGeometry* geometry = nullptr;
            if (OGRGeometryFactory::createFromWkt(row.wkt.c_str(), nullptr, &geometry) !=
                OGRERR_NONE) {
                fail("bad WKT " + row.wkt);
            }
            // The feature takes ownership of the geometry, so it is not freed here.
            feature->SetGeometryDirectly(geometry);
        }
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) fail("cannot write a feature");
    }
    // From here the caller owns the dataset and must close it.
    return GDALDataset::ToHandle(ds.release());
}

void writeFixture(const std::string& driver, const std::string& path, const VectorFixture& fx) {
    GDALClose(createFixture(driver, path, fx));
}

}  // namespace test
