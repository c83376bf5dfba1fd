// The host over QGIS's API, driven offscreen through a project built in code: what the tool sees of
// it (input list, field lists, selection caption, Enabled) and what a run writes from it, read
// back with plain GDAL.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <qgsapplication.h>
#include <qgslayertree.h>
#include <qgslayertreegroup.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command/cls_quorvane.h"
#include "dialog/frm_quorvane.h"
#include "host/fields.h"
#include "host/layers.h"
#include "host/map.h"
#include "host/qgis/qgis_application.h"
#include "host/selection.h"
#include "host/table.h"
#include "support/dialog_session.h"
#include "support/gdal_fixture.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using forms::scripted::Outcome;
using forms::scripted::Step;
using host::Ref;

// QGIS once for the whole program, offscreen: its providers load from the system prefix.
class QgisEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "qgis_host_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QgsApplication>(argc, argv, false);
        QgsApplication::setPrefixPath("/usr", true);
        QgsApplication::initQgis();
    }
    void TearDown() override {
        QgsApplication::exitQgis();
        app_.reset();
    }

private:
    std::unique_ptr<QgsApplication> app_;
};
const auto* const kQgis = ::testing::AddGlobalTestEnvironment(new QgisEnvironment);

QString fileUri(const std::string& path, const std::string& options) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString() + "?" +
           QString::fromStdString(options);
}

// The names start with "a" in either case in lines 2 and 5: `"name" ILIKE 'a%'` keeps both,
// OGR SQL's LIKE would too but reads "ILIKE" as no operator at all.
constexpr const char* kWellsCsv =
    "name,sx,sy,ex,ey\n"
    "alpha,0,0,3,4\n"
    "beta,1,1,1,2\n"
    "gamma,2,2,8,10\n"
    "Anna,5,5,5,6.5\n";

// A station per line; x/y are its place, and tx/ty the far end of its line.
constexpr const char* kStationsCsv =
    "id,name,x,y,tx,ty\n"
    "7,north,10,50,11,50\n"
    "8,south,10,40,10,42\n"
    "9,east,12,45,15,49\n";

// The project the user sees, built in code:
//   Wells      delimited text without geometry (a table), subset "name" ILIKE 'a%' when asked
//   Stations   delimited text with x/y points, EPSG:4326
//   Pads       a point shapefile, subset "ELEV" > 1 (three of its four points)
//   Network    a group holding Inner, a point shapefile
//   DEM        a GeoTIFF raster
//   Gone       a raster whose file is missing
class QgisProject : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeFile(dir.file("wells.csv"), kWellsCsv);
        wells = add(new QgsVectorLayer(
            fileUri(dir.file("wells.csv"), "type=csv&geomType=none&detectTypes=yes"), "Wells",
            "delimitedtext"));
        test::writeFile(dir.file("stations.csv"), kStationsCsv);
        stations = add(
            new QgsVectorLayer(fileUri(dir.file("stations.csv"),
                                       "type=csv&xField=x&yField=y&crs=EPSG:4326&detectTypes=yes"),
                               "Stations", "delimitedtext"));

        test::VectorFixture pads;
        pads.layer = "pads";
        pads.geometry = wkbPoint;
        pads.epsg = 3857;
        pads.fields = {{"ELEV", OFTInteger, OFSTNone, 4},
                       {"TX", OFTReal, OFSTNone, 12, 3},
                       {"TY", OFTReal, OFSTNone, 12, 3},
                       {"LABEL", OFTString, OFSTNone, 8}};
        for (int i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            pads.rows.push_back({{n, n + "0", "0", "p" + n}, "POINT (" + n + " 0)"});
        }
        test::writeFixture("ESRI Shapefile", dir.file("pads.shp"), pads);
        this->pads =
            add(new QgsVectorLayer(QString::fromStdString(dir.file("pads.shp")), "Pads", "ogr"));
        this->pads->setSubsetString("\"ELEV\" > 1");

        test::VectorFixture inner = pads;
        inner.layer = "inner";
        inner.rows.resize(2);
        test::writeFixture("ESRI Shapefile", dir.file("inner.shp"), inner);
        auto* innerLayer =
            new QgsVectorLayer(QString::fromStdString(dir.file("inner.shp")), "Inner", "ogr");
        project.addMapLayer(innerLayer, false);
        project.layerTreeRoot()->addGroup("Network")->addLayer(innerLayer);

        GDALAllRegister();
        GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            dir.file("dem.tif").c_str(), 2, 2, 1, GDT_Byte, nullptr));
        add(new QgsRasterLayer(QString::fromStdString(dir.file("dem.tif")), "DEM", "gdal"));
        add(new QgsRasterLayer(QString::fromStdString(dir.file("gone.tif")), "Gone", "gdal"));

        app = host::qgis::newQgisApplication(project);
        map = app->Document().As<host::IMxDocument>()->FocusMap();
    }

    template <class Layer>
    Layer* add(Layer* layer) {
        // The tree lists layers in the order added, each below the last.
        project.addMapLayer(layer, false);
        project.layerTreeRoot()->addLayer(layer);
        return layer;
    }

    test::TempDir dir;
    QgsProject project;
    QgsVectorLayer* wells = nullptr;
    QgsVectorLayer* stations = nullptr;
    QgsVectorLayer* pads = nullptr;
    Ref<host::IApplication> app;
    Ref<host::IMap> map;
};

std::vector<std::string> names(const Ref<host::IEnumLayer>& layers) {
    std::vector<std::string> out;
    layers->Reset();
    for (Ref<host::ILayer> l = layers->Next(); l; l = layers->Next()) out.push_back(l->Name());
    return out;
}

Ref<host::UID> featureLayers() {
    auto uid = std::make_shared<host::UID>();
    uid->SetValue(host::kGeoFeatureLayerUID);
    return uid;
}

TEST_F(QgisProject, MapIsTheLayerTreeAndTablesAreTheLayersWithoutGeometry) {
    struct Top {
        std::string name;
        bool feature, group, valid;
    };
    const std::vector<Top> expected = {{"Stations", true, false, true},
                                       {"Pads", true, false, true},
                                       {"Network", false, true, true},
                                       {"DEM", false, false, true},
                                       {"Gone", false, false, false}};
    ASSERT_EQ(map->LayerCount(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < map->LayerCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const Ref<host::ILayer> layer = map->Layer(i);
        EXPECT_EQ(layer->Name(), expected[i].name);
        EXPECT_EQ(layer.Is<host::IFeatureLayer>(), expected[i].feature);
        EXPECT_EQ(layer.Is<host::IGroupLayer>(), expected[i].group);
        EXPECT_EQ(layer->Valid(), expected[i].valid);
    }
    EXPECT_THROW(map->Layer(5), host::HostError);

    EXPECT_EQ(names(map->Layers(nullptr, true)),
              (std::vector<std::string>{"Stations", "Pads", "Network", "Inner", "DEM", "Gone"}));
    EXPECT_EQ(names(map->Layers(nullptr, false)),
              (std::vector<std::string>{"Stations", "Pads", "Network", "DEM", "Gone"}));
    EXPECT_EQ(names(map->Layers(featureLayers(), true)),
              (std::vector<std::string>{"Stations", "Pads", "Inner"}));
    EXPECT_EQ(names(map->Layers(featureLayers(), false)),
              (std::vector<std::string>{"Stations", "Pads"}));

    const auto tables = map.As<host::IStandaloneTableCollection>();
    ASSERT_EQ(tables->StandaloneTableCount(), 1);
    EXPECT_EQ(tables->StandaloneTable(0)->Name(), "Wells");
    EXPECT_TRUE(tables->StandaloneTable(0)->Valid());
}

// The field list the tool sees: "OID"/"FID", "Shape" for feature classes, then QGIS's fields
// with the GDAL host's type codes.
TEST_F(QgisProject, FieldsAreQgisFieldsWithTheGdalHostsCodes) {
    struct Expected {
        std::string name;
        host::FieldType type;
    };
    struct Case {
        std::string input;
        std::function<Ref<host::IFields>()> fields;
        std::vector<Expected> expected;
    };
    const auto tables = map.As<host::IStandaloneTableCollection>();
    const auto layerFields = [&](std::int32_t i) {
        return map->Layer(i).As<host::IFeatureLayer>()->FeatureClass()->Fields();
    };
    const std::vector<Case> cases = {
        {"Wells",
         [&] { return tables->StandaloneTable(0)->Table()->Fields(); },
         {{"OID", host::kFieldOID},
          {"name", host::kFieldString},
          {"sx", host::kFieldInteger},
          {"sy", host::kFieldInteger},
          {"ex", host::kFieldInteger},
          {"ey", host::kFieldDouble}}},
        {"Stations",
         [&] { return layerFields(0); },
         {{"FID", host::kFieldOID},
          {"Shape", host::kFieldGeometry},
          {"id", host::kFieldInteger},
          {"name", host::kFieldString},
          {"x", host::kFieldInteger},
          {"y", host::kFieldInteger},
          {"tx", host::kFieldInteger},
          {"ty", host::kFieldInteger}}},
        {"Pads",
         [&] { return layerFields(1); },
         {{"FID", host::kFieldOID},
          {"Shape", host::kFieldGeometry},
          {"ELEV", host::kFieldInteger},
          {"TX", host::kFieldDouble},
          {"TY", host::kFieldDouble},
          {"LABEL", host::kFieldString}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Ref<host::IFields> fields = c.fields();
        ASSERT_EQ(fields->FieldCount(), static_cast<std::int32_t>(c.expected.size()));
        for (std::int32_t i = 0; i < fields->FieldCount(); ++i) {
            EXPECT_EQ(fields->Field(i)->Name(), c.expected[i].name);
            EXPECT_EQ(fields->Field(i)->Type(), c.expected[i].type) << c.expected[i].name;
            EXPECT_EQ(fields->FindField(host::upperCase(c.expected[i].name)), i);
        }
        EXPECT_EQ(fields->FindField("nothing"), -1);
    }
    const auto shape = layerFields(1)->Field(1)->GeometryDef();
    EXPECT_EQ(shape->GeometryType(), host::kGeometryPoint);
    const Ref<host::IField> label = layerFields(1)->Field(5);
    EXPECT_EQ(label->Length(), 8);
}

}  // namespace
