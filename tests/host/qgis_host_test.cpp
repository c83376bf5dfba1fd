// The host over QGIS's API, driven offscreen through a project built in code: what the tool sees of
// it (input list, field lists, selection caption, Enabled) and what a run writes from it, read
// back with plain GDAL.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <qgsapplication.h>
#include <qgscoordinatereferencesystem.h>
#include <qgsfeature.h>
#include <qgsgeometry.h>
#include <qgslayertree.h>
#include <qgslayertreegroup.h>
#include <qgslayertreelayer.h>
#include <qgsproject.h>
#include <qgsrasterlayer.h>
#include <qgsvectordataprovider.h>
#include <qgsvectorlayer.h>

#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command/cls_quorvane.h"
#include "dialog/frm_quorvane.h"
#include "forms/controls.h"
#include "forms/runtime.h"
#include "host/fields.h"
#include "host/layers.h"
#include "host/map.h"
#include "host/qgis/qgis_application.h"
#include "host/selection.h"
#include "host/table.h"
#include "support/dialog_session.h"
#include "support/gdal_fixture.h"
#include "support/qgis_environment.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using forms::scripted::Outcome;
using forms::scripted::Step;
using host::Ref;

const auto* const kQgis = ::testing::AddGlobalTestEnvironment(new test::QgisEnvironment);

QString fileUri(const std::string& path, const std::string& options) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString() + "?" +
           QString::fromStdString(options);
}

// The names of lines 2 and 5 start with "a" in either case.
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
//   Wells      delimited text without geometry (a table)
//   Stations   delimited text with x/y points, EPSG:4326
//   Pads       a point shapefile, subset "ELEV" > 1 (three of its four points)
//   Network    a group holding Inner, a point shapefile
//   DEM        a GeoTIFF raster
//   Gone       a raster whose file is missing
class QgisProject : public ::testing::Test {
public:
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
        GDALDataset* dem = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            dir.file("dem.tif").c_str(), 2, 2, 1, GDT_Byte, nullptr);
        ASSERT_NE(dem, nullptr);
        double transform[6] = {0, 1, 0, 2, 0, -1};
        dem->SetGeoTransform(transform);
        GDALClose(dem);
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

// Values as the GDAL host delivers them, through the "ogr" provider of a GeoPackage, whose id
// column QGIS shows as an attribute: it is the identifier field, as the GDAL host names it.
TEST_F(QgisProject, ReadsValuesAsTheGdalHostDoes) {
    test::VectorFixture fx;
    fx.layer = "vals";
    fx.geometry = wkbPoint;
    fx.layerOptions = {"FID=pid"};
    fx.fields = {{"i", OFTInteger}, {"big", OFTInteger64}, {"r", OFTReal},
                 {"t", OFTString},  {"d", OFTDate},        {"dt", OFTDateTime}};
    fx.rows = {
        {{"7", "9007199254740993", "2.5", "x", "2020-01-01", "2020-01-01 12:00:00"}, "POINT (1 2)"},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         "POINT (3 4)"}};
    test::writeFixture("GPKG", dir.file("vals.gpkg"), fx);
    auto* layer = new QgsVectorLayer(QString::fromStdString(dir.file("vals.gpkg")), "Vals", "ogr");
    ASSERT_TRUE(layer->isValid());
    project.addMapLayer(layer, false);
    project.layerTreeRoot()->insertLayer(0, layer);

    const Ref<host::IFeatureClass> fc = map->Layer(0).As<host::IFeatureLayer>()->FeatureClass();
    const Ref<host::IFields> fields = fc->Fields();
    std::vector<std::string> fieldNames;
    for (std::int32_t i = 0; i < fields->FieldCount(); ++i)
        fieldNames.push_back(fields->Field(i)->Name());
    EXPECT_EQ(fieldNames,
              (std::vector<std::string>{"pid", "Shape", "i", "big", "r", "t", "d", "dt"}));
    EXPECT_EQ(fields->Field(0)->Type(), host::kFieldOID);
    EXPECT_EQ(fields->Field(3)->Type(), host::kFieldDouble);
    EXPECT_EQ(fields->Field(3)->Precision(), 20);
    EXPECT_EQ(fields->Field(6)->Type(), host::kFieldDate);
    EXPECT_EQ(fields->Field(7)->Type(), host::kFieldDate);

    const Ref<host::IFeatureCursor> cursor = fc->Search(nullptr, true);
    const Ref<host::IFeature> first = cursor->NextFeature();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->OID(), 1);
    const std::vector<host::Variant> expected = {
        host::Variant(std::int32_t{1}),
        host::Variant(),
        host::Variant(std::int32_t{7}),
        host::Variant(std::int64_t{9007199254740993}),
        host::Variant(2.5),
        host::Variant("x"),
        host::Variant(host::Date{43831}),
        host::Variant(host::Date{43831.5}),
    };
    for (std::int32_t i = 0; i < 8; ++i) EXPECT_EQ(first->Value(i), expected[i]) << i;
    const Ref<host::IPoint> point = first->Shape().As<host::IPoint>();
    EXPECT_EQ(point->X(), 1);
    EXPECT_EQ(point->Y(), 2);
    EXPECT_TRUE(std::isnan(point->Z()) && !std::signbit(point->Z()));
    EXPECT_THROW(first->Value(8), host::HostError);
    EXPECT_THROW(first->Value(-1), host::HostError);

    const Ref<host::IFeature> second = cursor->NextFeature();
    ASSERT_TRUE(second);
    EXPECT_EQ(second.shared(), first.shared()) << "a recycling cursor refills one feature";
    EXPECT_EQ(second->OID(), 2);
    for (std::int32_t i = 2; i < 8; ++i) EXPECT_TRUE(second->Value(i).isNull()) << i;
    EXPECT_FALSE(cursor->NextFeature());
}

// The host watches the project's objects: one the user removed fails with 91, never a crash.
TEST_F(QgisProject, LayerRemovedFromTheProjectFailsWithObjectNotSet) {
    const Ref<host::ILayer> layer = map->Layer(1);
    const Ref<host::IFeatureClass> fc = layer.As<host::IFeatureLayer>()->FeatureClass();
    project.removeMapLayer(pads);
    EXPECT_EQ(layer->Name(), "Pads");
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { layer.As<host::IFeatureLayer>()->FeatureClass(); },
             [&] { fc->FeatureCount(nullptr); }, [&] { fc->Search(nullptr, true); }}) {
        try {
            use();
            ADD_FAILURE() << "no failure";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), host::err::kObjectNotSet) << e.description();
        }
    }
    EXPECT_EQ(map->LayerCount(), 4);
}

std::vector<std::string> entries(const forms::ComboBox& list) {
    std::vector<std::string> out;
    for (std::int16_t i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
}

// What the dialog's load makes of a map, for comparing the two hosts.
struct LoadSeen {
    bool loaded = false;
    std::vector<std::string> entries{};
    std::string failure{};  // what the load raised to its caller
    std::vector<std::string> reports{};
    bool operator==(const LoadSeen&) const = default;
};

LoadSeen load(test::DialogSession& s) {
    frmQuorvane dialog;
    LoadSeen seen;
    try {
        s.play(dialog, {});
    } catch (const std::exception& e) {
        seen.failure = e.what();
    }
    seen.loaded = dialog.Loaded();
    seen.entries = entries(dialog.cmbLayers);
    seen.reports = s.reports();
    return seen;
}

// A vector layer whose source is missing is a feature layer that is not valid, as the GDAL host
// has it: the tool fails on it the same way over both hosts, and the report says which layer it
// is, where its data should be and what to do.
TEST(QgisHostLikeGdalHost, MissingVectorLayerMeetsTheToolAsOverGdal) {
    test::TempDir dir;
    test::writeFile(dir.file("wells.csv"), kWellsCsv);
    LoadSeen overGdal;
    {
        test::DialogSession s;
        s.map().addTable(dir.file("wells.csv"), "Wells");
        s.map().addLayer(dir.file("gone.shp"), "Gone");
        overGdal = load(s);
    }
    QgsProject project;
    auto* wells =
        new QgsVectorLayer(fileUri(dir.file("wells.csv"), "type=csv&geomType=none&detectTypes=yes"),
                           "Wells", "delimitedtext");
    auto* gone = new QgsVectorLayer(QString::fromStdString(dir.file("gone.shp")), "Gone", "ogr");
    for (QgsMapLayer* layer : {static_cast<QgsMapLayer*>(wells), static_cast<QgsMapLayer*>(gone)}) {
        project.addMapLayer(layer, false);
        project.layerTreeRoot()->addLayer(layer);
    }
    const Ref<host::IMap> map =
        host::qgis::newQgisApplication(project)->Document().As<host::IMxDocument>()->FocusMap();
    ASSERT_EQ(map->LayerCount(), 1);
    EXPECT_TRUE(map->Layer(0).Is<host::IFeatureLayer>());
    EXPECT_FALSE(map->Layer(0)->Valid());
    EXPECT_TRUE(map->Layer(0).As<host::IFeatureLayer>()->FeatureClass().isNothing());

    test::DialogSession s;
    s.context().application = host::qgis::newQgisApplication(project);
    const LoadSeen overQgis = load(s);
    EXPECT_EQ(overQgis, overGdal);
    EXPECT_NE(overQgis.failure.find("(IFeatureClass)\r\n\tThe layer \"Gone\" is unavailable: its "
                                    "data could not be opened from " +
                                    dir.file("gone.shp") +
                                    ". Repair its source or remove it from the map.\r\n"),
              std::string::npos)
        << "the tool takes the layer's feature class: " << overQgis.failure;
}

// The real dialog, played by the scripted user over the QGIS project.
class QgisDialog : public QgisProject {
protected:
    void SetUp() override {
        QgisProject::SetUp();
        s.context().application = app;
    }

    test::DialogSession s;
    frmQuorvane dlg;
};

// Input list, the six field lists and the selection caption, for each input: what the tool reads
// through the host, with QGIS's ids, subset strings and selections.
TEST_F(QgisDialog, ListsTheInputsTheirFieldsAndSelections) {
    wells->selectByIds({3, 5});  // file lines: beta and Anna
    pads->selectByIds({1, 3});   // shapefile ids from 0; the subset hides id 0
    s.play(dlg, {});
    ASSERT_TRUE(dlg.Loaded());
    EXPECT_EQ(entries(dlg.cmbLayers),
              (std::vector<std::string>{"Wells : Table", "Stations : Shapefile", "Pads : Shapefile",
                                        "Inner : Shapefile"}));

    struct Case {
        std::string entry;
        std::vector<std::string> fields;  // a list without "[None]"
        bool shape;
        std::string caption;  // of "Selected Records", empty when it is disabled
    };
    const std::vector<Case> cases = {
        {"Wells : Table", {"sx", "sy", "ex", "ey"}, false, "Selected Records (2 of 4)"},
        {"Stations : Shapefile", {"id", "x", "y", "tx", "ty"}, true, ""},
        // The count is of what the subset shows: 3 of the file's 4 points.
        {"Pads : Shapefile", {"ELEV", "TX", "TY"}, true, "Selected Records (2 of 3)"},
        {"Inner : Shapefile", {"ELEV", "TX", "TY"}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        s.play(dlg, {Step::pickText("cmbLayers", c.entry)});
        std::vector<std::string> plain = c.fields;
        if (c.shape) plain.insert(plain.begin(), "[Shape]");
        std::vector<std::string> withNone = plain;
        withNone.insert(withNone.begin(), "[None]");
        for (std::int16_t i = 0; i < 6; ++i) {
            EXPECT_EQ(entries(dlg.cmbField(i)), i == 2 || i == 5 ? withNone : plain) << i;
        }
        EXPECT_EQ(dlg.optSelected.Enabled(), !c.caption.empty());
        if (!c.caption.empty()) {
            EXPECT_EQ(dlg.optSelected.Caption(), c.caption);
        }
    }
    EXPECT_TRUE(s.reports().empty());
}

// The chooser refuses every file behind a layer of the project, a group's and a raster's too,
// whatever path reaches it.
TEST_F(QgisDialog, RefusesTheProjectsFilesAsTheOutput) {
    const std::string other = dir.file("other.shp");
    // By identity, not by spelling: a link to a layer's file is that file.
    fs::create_symlink(dir.file("pads.shp"), dir.file("alias.shp"));
    for (const char* name :
         {"wells.csv", "stations.csv", "pads.dbf", "inner.shp", "dem.tif", "alias.shp"}) {
        SCOPED_TRACE(name);
        test::DialogSession session;
        session.context().application = app;
        frmQuorvane dialog;
        const std::string chosen = dir.file(name);
        session.play(dialog,
                     {Step::pickText("cmbLayers", "Wells : Table"), Step::click("txtLine"),
                      Step::choose(chosen), Step::answer(forms::kAnswerOk), Step::choose(other)});
        EXPECT_EQ(session.prompts(),
                  (std::vector<std::string>{
                      "chooser  -> " + chosen, "beep",
                      "box Error | This file already exists in the current map.  Choose another "
                      "name | 16 -> 1",
                      "chooser " + chosen + " -> " + other}));
        EXPECT_EQ(dialog.txtLine.Text(), other);
    }
}

struct EnabledCase {
    const char* name;
    std::function<void(QgsProject&, const test::TempDir&)> build;
    bool enabled;
};

void PrintTo(const EnabledCase& c, std::ostream* os) { *os << c.name; }

class QgisEnabled : public ::testing::TestWithParam<EnabledCase> {};

QgsVectorLayer* addTo(QgsProject& project, QgsVectorLayer* layer, QgsLayerTreeGroup* group) {
    project.addMapLayer(layer, false);
    group->addLayer(layer);
    return layer;
}

TEST_P(QgisEnabled, FollowsTheTablesAndTopLevelPointLayers) {
    test::TempDir dir;
    QgsProject project;
    GetParam().build(project, dir);
    test::DialogSession s;
    clsQuorvane cmd;
    cmd.OnCreate(host::qgis::newQgisApplication(project));
    EXPECT_EQ(cmd.Enabled(), GetParam().enabled);
    EXPECT_TRUE(s.reports().empty());
}

const auto kPoints = "Point?crs=EPSG:4326&field=a:double&field=b:double";

INSTANTIATE_TEST_SUITE_P(
    Projects, QgisEnabled,
    ::testing::Values(
        EnabledCase{"Empty", [](QgsProject&, const test::TempDir&) {}, false},
        EnabledCase{"MissingVectorLayer",
                    [](QgsProject& p, const test::TempDir& d) {
                        auto* gone = new QgsVectorLayer(QString::fromStdString(d.file("gone.shp")),
                                                        "Gone", "ogr");
                        EXPECT_FALSE(gone->isValid());
                        addTo(p, gone, p.layerTreeRoot());
                    },
                    false},
        EnabledCase{"PointLayerOnlyInAGroup",
                    [](QgsProject& p, const test::TempDir&) {
                        addTo(p, new QgsVectorLayer(kPoints, "Pts", "memory"),
                              p.layerTreeRoot()->addGroup("G"));
                    },
                    false},
        EnabledCase{"TopLevelMemoryPointLayer",
                    [](QgsProject& p, const test::TempDir&) {
                        addTo(p, new QgsVectorLayer(kPoints, "Pts", "memory"), p.layerTreeRoot());
                    },
                    true},
        EnabledCase{"DelimitedTextTableInAGroup",
                    [](QgsProject& p, const test::TempDir& d) {
                        test::writeFile(d.file("w.csv"), kWellsCsv);
                        addTo(p,
                              new QgsVectorLayer(fileUri(d.file("w.csv"),
                                                         "type=csv&geomType=none&detectTypes=yes"),
                                                 "W", "delimitedtext"),
                              p.layerTreeRoot()->addGroup("G"));
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs read back with plain GDAL: the records QGIS shows (its subset, its ids for the
// selection), the coordinates chosen, the layer's coordinate system in the .prj.
struct RunCase {
    const char* name;
    std::function<void(QgisProject&)> prepare;  // subset strings and selections
    std::string entry;
    std::array<std::string, 6> fields;
    bool selectedOnly;
    std::string key;                    // an attribute naming each record
    std::set<std::string> keys;         // the records written
    std::vector<std::string> firstWkt;  // the first line, as ISO WKT
    int epsg;                           // of the .prj; 0 for none
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// A run of Pads from its points to TX/TY, its records named by LABEL.
RunCase padsRun(const char* name, std::function<void(QgisProject&)> prepare, bool selectedOnly,
                std::set<std::string> labels, std::string firstWkt) {
    return {name,
            std::move(prepare),
            "Pads : Shapefile",
            {"[Shape]", "[Shape]", "[None]", "TX", "TY", "[None]"},
            selectedOnly,
            "LABEL",
            std::move(labels),
            {std::move(firstWkt)},
            3857};
}

// Puts Pads in edit mode and, without saving, deletes p3, renames p4 to q4 and adds p5 at (5, 0)
// with its far end at (50, 1); returns the id QGIS gave p5.
QgsFeatureId editPads(QgisProject& p) {
    QgsVectorLayer& pads = *p.pads;
    EXPECT_TRUE(pads.startEditing());
    EXPECT_TRUE(pads.deleteFeature(2));
    EXPECT_TRUE(pads.changeAttributeValue(3, pads.fields().indexOf("LABEL"), "q4"));
    QgsFeature added(pads.fields());
    added.setAttributes(QgsAttributes(QVector<QVariant>{5, 50.0, 1.0, "p5"}));
    added.setGeometry(QgsGeometry::fromPointXY(QgsPointXY(5, 0)));
    EXPECT_TRUE(pads.addFeature(added));
    return added.id();
}

class QgisRun : public QgisDialog, public ::testing::WithParamInterface<RunCase> {};

TEST_P(QgisRun, WritesWhatQgisShows) {
    const RunCase& c = GetParam();
    c.prepare(*this);
    const std::string out = dir.file("lines.shp");
    std::vector<Step> steps{Step::pickText("cmbLayers", c.entry),
                            Step::click(c.selectedOnly ? "optSelected" : "optAllRecs")};
    for (std::int16_t i = 0; i < 6; ++i) {
        steps.push_back(Step::pickText({"cmbField", i}, c.fields[static_cast<std::size_t>(i)]));
    }
    steps.push_back(Step::click("txtLine"));
    steps.push_back(Step::choose(out));
    steps.push_back(Step::click("cmdProcess"));
    steps.push_back(Step::answer(forms::kAnswerNo, "Add Layer?"));
    for (const Step& step : steps) s.user().add(step);
    dlg.Show();
    ASSERT_EQ(s.user().outcome().kind, Outcome::Kind::Unloaded) << s.user().outcome().describe();
    EXPECT_TRUE(s.reports().empty());

    const test::LayerInfo shp = test::readShapefile(out);
    std::set<std::string> keys;
    for (const auto& f : shp.features) keys.insert(f.text(c.key));
    EXPECT_EQ(keys, c.keys);
    ASSERT_FALSE(shp.features.empty());
    EXPECT_EQ(std::vector<std::string>{shp.features[0].wkt}, c.firstWkt);
    EXPECT_EQ(shp.hasPrj, c.epsg != 0);
    if (c.epsg != 0) {
        OGRSpatialReference expected;
        expected.importFromEPSG(c.epsg);
        OGRSpatialReference written;
        ASSERT_EQ(written.importFromWkt(shp.srsWkt.c_str()), OGRERR_NONE);
        EXPECT_TRUE(written.IsSame(&expected)) << shp.srsWkt;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QgisRun,
    ::testing::Values(
        // The subset is a QGIS expression: OGR SQL has no "~" (it refuses the filter), and a
        // delimited-text subset reopened with GDAL would not be applied at all.
        RunCase{"TableSubsetAsQgisReadsIt",
                [](QgisProject& p) { ASSERT_TRUE(p.wells->setSubsetString("\"name\" ~ '^[aA]'")); },
                "Wells : Table",
                {"sx", "sy", "[None]", "ex", "ey", "[None]"},
                false,
                "name",
                {"alpha", "Anna"},
                {"LINESTRING (0 0,3 4)"},
                0},
        // Lines 3 and 4 of the file; by OGR's numbering from 1 they would be gamma and Anna.
        RunCase{"TableSelectionByLineNumbers",
                [](QgisProject& p) {
                    p.wells->selectByIds({3, 4});
                },
                "Wells : Table",
                {"sx", "sy", "[None]", "ex", "ey", "[None]"},
                true,
                "name",
                {"beta", "gamma"},
                {"LINESTRING (1 1,1 2)"},
                0},
        RunCase{"CsvPointsSelected",
                [](QgisProject& p) { p.stations->selectByIds({3}); },
                "Stations : Shapefile",
                {"[Shape]", "[Shape]", "[None]", "tx", "ty", "[None]"},
                true,
                "name",
                {"south"},
                {"LINESTRING (10 40,10 42)"},
                4326},
        padsRun(
            "ShapefileSubset", [](QgisProject&) {}, false, {"p2", "p3", "p4"},
            "LINESTRING (2 0,20 0)"),
        // A layer being edited reads as QGIS shows it: in edit mode with nothing changed, and
        // with uncommitted edits (a deleted, a changed and an added feature).
        padsRun(
            "ShapefileInEditMode", [](QgisProject& p) { ASSERT_TRUE(p.pads->startEditing()); },
            false, {"p2", "p3", "p4"}, "LINESTRING (2 0,20 0)"),
        // QGIS gives the added features first.
        padsRun(
            "ShapefileWithUncommittedEdits", [](QgisProject& p) { editPads(p); }, false,
            {"p2", "q4", "p5"}, "LINESTRING (5 0,50 1)"),
        // The selection holds the new feature by the id QGIS gave it.
        padsRun(
            "ShapefileWithUncommittedEditsSelected",
            [](QgisProject& p) {
                p.pads->selectByIds({1, editPads(p)});
            },
            true, {"p2", "p5"}, "LINESTRING (5 0,50 1)"),
        // No file behind it and no coordinate system: no .prj.
        RunCase{"MemoryPointsWithoutCrs",
                [](QgisProject& p) {
                    auto* mem = p.add(new QgsVectorLayer(
                        "Point?field=name:string&field=tx:double&field=ty:double", "Mem",
                        "memory"));
                    mem->setCrs(QgsCoordinateReferenceSystem());  // QGIS gives one by default
                    QgsFeature f(mem->fields());
                    QgsAttributes values;
                    values << QVariant("m") << QVariant(4.0) << QVariant(6.0);
                    f.setAttributes(values);
                    f.setGeometry(QgsGeometry::fromPointXY(QgsPointXY(1, 2)));
                    QgsFeatureList features{f};
                    ASSERT_TRUE(mem->dataProvider()->addFeatures(features));
                },
                "Mem : Shapefile",
                {"[Shape]", "[Shape]", "[None]", "tx", "ty", "[None]"},
                false,
                "name",
                {"m"},
                {"LINESTRING (1 2,4 6)"},
                0}),
    [](const auto& info) { return std::string(info.param.name); });

// A memory point layer of QGIS's own field types (QGIS gives its integers and booleans a length
// of 255), one feature per name, each at (n, 0) with its line's far end at (n, 1).
QgsVectorLayer* memoryStations(QgisProject& p, const QString& name,
                               const std::vector<QString>& features) {
    auto* mem = p.add(new QgsVectorLayer(
        "Point?crs=EPSG:4326&field=id:integer&field=ok:boolean&field=name:string&field=tx:double"
        "&field=ty:double",
        name, "memory"));
    QgsFeatureList list;
    int n = 0;
    for (const QString& feature : features) {
        ++n;
        QgsFeature f(mem->fields());
        f.setAttributes(
            QgsAttributes(QVector<QVariant>{n, n % 2 == 1, feature, static_cast<double>(n), 1.0}));
        f.setGeometry(QgsGeometry::fromPointXY(QgsPointXY(n, 0)));
        list << f;
    }
    EXPECT_TRUE(mem->dataProvider()->addFeatures(list));
    return mem;
}

// Plays a whole run of the input at `position` of the input list, its From X/Y the points, To X/Y
// the fields tx/ty; the output is not added to the map.
void runPointsAt(test::DialogSession& s, frmQuorvane& dlg, std::int16_t position,
                 const std::string& out) {
    s.play(dlg, {Step::pick("cmbLayers", position), Step::click("optAllRecs"),
                 Step::pickText({"cmbField", 0}, "[Shape]"),
                 Step::pickText({"cmbField", 1}, "[Shape]"), Step::pickText({"cmbField", 3}, "tx"),
                 Step::pickText({"cmbField", 4}, "ty"), Step::click("txtLine"), Step::choose(out),
                 Step::click("cmdProcess"), Step::answer(forms::kAnswerNo, "Add Layer?")});
}

// Two layers of one name are two entries; the one picked is the one written.
TEST_F(QgisDialog, TheEntryPickedIsTheLayerWritten) {
    memoryStations(*this, "stations", {"first a", "first b"});
    memoryStations(*this, "stations", {"second a"});
    s.play(dlg, {});
    const std::vector<std::string> listed = entries(dlg.cmbLayers);
    ASSERT_EQ(std::count(listed.begin(), listed.end(), "stations : Shapefile"), 2);
    ASSERT_EQ(listed.back(), "stations : Shapefile");
    const auto last = static_cast<std::int16_t>(listed.size() - 1);

    const std::string out = dir.file("lines.shp");
    runPointsAt(s, dlg, last, out);
    ASSERT_EQ(s.user().outcome().kind, Outcome::Kind::Unloaded) << s.user().outcome().describe();
    EXPECT_TRUE(s.reports().empty());
    const test::LayerInfo shp = test::readShapefile(out);
    ASSERT_EQ(shp.features.size(), 1u);
    EXPECT_EQ(shp.features[0].text("name"), "second a");
}

// QGIS's integers and booleans of length 255 are integers in the .dbf, as GDAL reads it.
TEST_F(QgisDialog, IntegersOfQgisLength255StayIntegers) {
    memoryStations(*this, "mem", {"a", "b"});
    s.play(dlg, {});
    const std::string out = dir.file("lines.shp");
    runPointsAt(s, dlg, static_cast<std::int16_t>(dlg.cmbLayers.ListCount() - 1), out);
    ASSERT_EQ(s.user().outcome().kind, Outcome::Kind::Unloaded) << s.user().outcome().describe();
    EXPECT_TRUE(s.reports().empty());

    const test::LayerInfo shp = test::readShapefile(out);
    for (const char* name : {"id", "ok"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shp.field(name).type, "Integer");
        EXPECT_EQ(shp.field(name).precision, 0);
    }
    ASSERT_EQ(shp.features.size(), 2u);
    EXPECT_EQ(shp.features[1].text("id"), "2");
    EXPECT_EQ(shp.features[0].text("ok"), "1");
    EXPECT_EQ(shp.features[1].text("ok"), "0");
}

// Yes to "Add Layer?": the shapefile comes into the project at the top, through OGR, named as
// the tool names it.
TEST_F(QgisDialog, AddsTheOutputAtTheTopOfTheLayerTree) {
    const std::string out = dir.file("lines.shp");
    s.play(dlg, {Step::pickText("cmbLayers", "Pads : Shapefile"), Step::click("optAllRecs"),
                 Step::pickText({"cmbField", 0}, "[Shape]"),
                 Step::pickText({"cmbField", 1}, "[Shape]"), Step::pickText({"cmbField", 3}, "TX"),
                 Step::pickText({"cmbField", 4}, "TY"), Step::click("txtLine"), Step::choose(out),
                 Step::click("cmdProcess"), Step::answer(forms::kAnswerYes, "Add Layer?"),
                 Step::answer(forms::kAnswerOk, "Quorvane")});
    ASSERT_EQ(s.user().outcome().kind, Outcome::Kind::Unloaded) << s.user().outcome().describe();
    EXPECT_TRUE(s.reports().empty());

    const QList<QgsLayerTreeNode*> top = project.layerTreeRoot()->children();
    ASSERT_FALSE(top.isEmpty());
    ASSERT_TRUE(QgsLayerTree::isLayer(top.front()));
    auto* added = qobject_cast<QgsVectorLayer*>(QgsLayerTree::toLayer(top.front())->layer());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name().toStdString(), "lines");
    EXPECT_EQ(added->providerType().toStdString(), "ogr");
    EXPECT_TRUE(added->isValid());
    EXPECT_EQ(added->featureCount(), 3);
    EXPECT_EQ(added->geometryType(), QgsWkbTypes::LineGeometry);
    EXPECT_EQ(fs::path(added->source().toStdString().substr(0, out.size())), fs::path(out));
    EXPECT_EQ(map->Layer(0)->Name(), "lines");
    EXPECT_EQ(map->LayerCount(), 6);
}

}  // namespace
