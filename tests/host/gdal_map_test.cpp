/*
 * Checks the map document that a MapBuilder puts together from GDAL sources: its maps and focus,
 * the layer tree, the names and workspaces derived from a source, and the state of layers whose
 * source does not open. The fixture writes a few small files for each test and holds one builder,
 * which the tests fill and then inspect through the host interfaces. describeSource and
 * documentMaps look at the result from the other side, reading back what the builder or a layer
 * recorded.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/feature_layer_factory.h"
#include "host/feature_workspace.h"
#include "host/field_objects.h"
#include "host/gdal/gdal_context.h"
#include "host/gdal/map_builder.h"
#include "host/layers.h"
#include "host/map.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/table.h"
#include "host/workspace.h"
#include "support/gdal_fixture.h"
#include "support/temp_dir.h"

namespace {

using host::Ref;

// The fixture supplies one source of each kind: shapefiles with and without a spatial reference, a
// GeoPackage, a CSV and a raster. Names such as gone.shp, absent.csv and nothing.tif are not
// written, and the tests use them as sources that fail to open.
class GdalMap : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeFixture("ESRI Shapefile", dir_.file("pts.shp"),
                           {.layer = "pts",
                            .geometry = wkbPoint,
                            .epsg = 4326,
                            .fields = {{"V", OFTInteger}},
                            .rows = {{{"1"}, "POINT (1 2)"}}});
        test::writeFixture("ESRI Shapefile", dir_.file("lines.shp"),
                           {.layer = "lines", .geometry = wkbLineString});
        test::writeFixture("GPKG", dir_.file("store.gpkg"),
                           {.layer = "a", .geometry = wkbPoint, .epsg = 4326});
        test::writeFile(dir_.file("table.csv"), "x,y\n1,2\n");
        GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        // Closing the dataset writes it out and frees it, so the tests open a finished file. The
        // raster is 2 by 2 with one band, as its pixels do not matter here.
        GDALClose(tiff->Create(dir_.file("dem.tif").c_str(), 2, 2, 1, GDT_Byte, nullptr));
    }

    // Reads the enumeration to its end. Although the reference is const, the position in the
    // shared object moves, so a caller must Reset before reading it again.
    static std::vector<std::string> names(const Ref<host::IEnumLayer>& layers) {
        std::vector<std::string> out;
        while (auto layer = layers->Next()) out.push_back(layer->Name());
        return out;
    }
    // Takes the route a client would, from the application through the document. The result is
    // nothing as long as the builder has no map.
    Ref<host::IMap> focusMap() const {
        return builder_.application()->Document().As<host::IMxDocument>()->FocusMap();
    }

    // Declared before the builder, so it is destroyed after it: datasets held by the builder go
    // first, and the directory that contains their files afterwards.
    test::TempDir dir_;
    host::gdal::MapBuilder builder_;
};

TEST_F(GdalMap, DocumentMapsAndFocus) {
    EXPECT_TRUE(focusMap().isNothing());
    // Starts at 0 so that the -1 below proves documentMaps wrote the index even with no maps to
    // return.
    int focus = 0;
    EXPECT_TRUE(host::gdal::documentMaps(builder_.application(), &focus).empty());
    EXPECT_EQ(focus, -1);

    builder_.addMap("One");
    EXPECT_EQ(focusMap()->Name(), "One");
    // The first map took the focus without asking; a later one takes it because of the true. The
    // focus index then counts in the order of adding, which makes Two index 1.
    builder_.addMap("Two", true);
    EXPECT_EQ(focusMap()->Name(), "Two");
    auto maps = host::gdal::documentMaps(builder_.application(), &focus);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0]->Name(), "One");
    EXPECT_EQ(focus, 1);

    // Adding a table with no map present must create one, give it the focus and put the table into
    // it.
    host::gdal::MapBuilder implicit;
    implicit.addTable(dir_.file("table.csv"));
    maps = host::gdal::documentMaps(implicit.application(), &focus);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].As<host::IStandaloneTableCollection>()->StandaloneTableCount(), 1);
    EXPECT_EQ(focus, 0);
}

TEST_F(GdalMap, LayersByKindEnteringGroupsWhenRecursive) {
    // The tree built here is Points, G, NoRaster, gone at the top, with lines, H and dem inside G,
    // and a inside H. The recursive listing visits a group before its content and finishes the
    // group before moving on.
    auto map = builder_.addMap("Map");
    builder_.addLayer(dir_.file("pts.shp"), "Points");
    auto g = builder_.addGroup("G");
    // An empty title leaves the name to the source: the file stem gives lines and dem, and the
    // layername part gives a.
    builder_.addLayer(dir_.file("lines.shp"), "", g);
    auto h = builder_.addGroup("H", g);
    builder_.addLayer(dir_.file("store.gpkg") + "|layername=a", "", h);
    builder_.addRaster(dir_.file("dem.tif"), "", g);
    // This source and the next do not exist. Their layers must still take their places in the tree
    // and show up in the listings.
    builder_.addRaster(dir_.file("nothing.tif"), "NoRaster");
    builder_.addLayer(dir_.file("gone.shp"));

    auto uid = [](const std::string& value) {
        auto u = std::make_shared<host::UID>();
        u->SetValue(value);
        return Ref<host::UID>(u);
    };
    struct Case {
        Ref<host::UID> uid;
        bool recursive;
        std::vector<std::string> names;
    };
    // The feature layer UID leaves out groups and rasters, but a recursive search still looks
    // inside the groups it leaves out, which is how lines and a are found. It keeps gone, whose
    // kind is known though its data did not open. A null UID sets no filter.
    const Case cases[] = {
        {uid(host::kGeoFeatureLayerUID), true, {"Points", "lines", "a", "gone"}},
        {uid(host::kGeoFeatureLayerUID), false, {"Points", "gone"}},
        {nullptr, true, {"Points", "G", "lines", "H", "a", "dem", "NoRaster", "gone"}},
        {uid(""), false, {"Points", "G", "NoRaster", "gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid ? c.uid->Value() : "nothing");
        SCOPED_TRACE(c.recursive);
        auto layers = map->Layers(c.uid, c.recursive);
        EXPECT_EQ(names(layers), c.names);
        // The listing has used up the enumeration, so this proves that Reset returns to the first
        // layer and not merely to the last one read.
        layers->Reset();
        EXPECT_EQ(layers->Next()->Name(), "Points");
    }
    try {
        map->Layers(uid("{00000000-0000-0000-0000-000000000000}"), true);
        ADD_FAILURE() << "no failure";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), host::err::kInvalidArgument);
    }

    // The count and the index cover the top level alone: four entries, so 3 is the last valid
    // index, although the recursive listing has eight names.
    EXPECT_EQ(map->LayerCount(), 4);
    EXPECT_EQ(map->Layer(3)->Name(), "gone");
    EXPECT_THROW(map->Layer(4), host::HostError);
    auto added = host::gdal::newFeatureLayer();
    // AddLayer on the map puts the new layer on top at index 0 and moves the others down, whereas
    // the builder's addLayer appends.
    map->AddLayer(added);
    EXPECT_EQ(map->LayerCount(), 5);
    EXPECT_TRUE(map->Layer(0) == Ref<host::ILayer>(added));
}

TEST_F(GdalMap, LayersAndTablesWhoseSourceCannotBeOpenedStayInvalid) {
    auto points = builder_.addLayer(dir_.file("pts.shp"));
    auto gone = builder_.addLayer(dir_.file("gone.shp"));
    auto noLayer = builder_.addLayer(dir_.file("store.gpkg") + "|layername=nope");
    auto dem = builder_.addRaster(dir_.file("dem.tif"));
    auto noRaster = builder_.addRaster(dir_.file("nothing.tif"));
    auto table = builder_.addTable(dir_.file("table.csv"));
    auto absent = builder_.addTable(dir_.file("absent.csv"));
    // One in-memory dataset behind a layer and a table: owned once.
    void* mem = test::createFixture("Memory", "", {.layer = "m0", .geometry = wkbPoint});
    // The second layer has no geometry and sits at index 1, where addTable picks it up below. Both
    // entries take their names, m0 and m1, from the dataset's layers.
    GDALDataset::FromHandle(mem)->CreateLayer("m1", nullptr, wkbNone);
    auto memLayer = builder_.addLayer(mem, 0);
    auto memTable = builder_.addTable(mem, 1);

    EXPECT_TRUE(points->Valid() && points->FeatureClass());
    EXPECT_TRUE(memLayer->Valid() && memLayer->Name() == "m0");
    EXPECT_TRUE(memTable->Valid() && memTable->Name() == "m1");
    EXPECT_TRUE(dem->Valid());
    // Being valid says nothing about the kind: a raster layer opens well and still does not answer
    // as a feature layer.
    EXPECT_FALSE(dem.Is<host::IFeatureLayer>());
    EXPECT_TRUE(table->Valid() && table->Table());
    for (const auto& layer : {gone, noLayer}) {
        SCOPED_TRACE(layer->Name());
        EXPECT_FALSE(layer->Valid());
        // Asking an invalid layer for its feature class gives nothing and does not fail. The error
        // comes with the first use of that nothing, as checked further down.
        EXPECT_TRUE(layer->FeatureClass().isNothing());
    }
    // The names come from the source text, since there is no data to ask: the file stem for gone
    // and the layername part for nope.
    EXPECT_EQ(gone->Name(), "gone");
    EXPECT_EQ(noLayer->Name(), "nope");
    EXPECT_FALSE(noRaster->Valid());
    EXPECT_FALSE(absent->Valid());
    EXPECT_TRUE(absent->Table().isNothing());
    EXPECT_EQ(absent->Name(), "absent");
    // Using the nothing fails with 91 naming the layer or table and its source, also through a
    // view of it as another interface.
    const std::string repair = ". Repair its source or remove it from the map.";
    // The uses are wrapped in functions so that they throw inside the loop's try block and not
    // while this list is built. The expected texts are searched for as parts of the message, which
    // lets the second entry check just the interface name and the layer.
    const std::vector<std::pair<std::function<void()>, std::string>> uses = {
        {[&] { gone->FeatureClass()->Fields(); },
         "(IFeatureClass)\r\n\tThe layer \"gone\" is unavailable: its data could not be "
         "opened from " +
             dir_.file("gone.shp") + repair},
        {[&] { gone->FeatureClass().As<host::IClass>()->Fields(); },
         "(IClass)\r\n\tThe layer \"gone\" is unavailable"},
        {[&] { absent->Table()->Fields(); },
         "(ITable)\r\n\tThe table \"absent\" is unavailable: its data could not be opened from " +
             dir_.file("absent.csv") + repair}};
    for (const auto& [use, said] : uses) {
        try {
            use();
            ADD_FAILURE() << "no failure";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), host::err::kObjectNotSet);
            EXPECT_NE(e.description().find(said), std::string::npos) << e.description();
        }
    }
}

TEST_F(GdalMap, DatasetNamesWorkspacesAndSpatialReferences) {
    struct Case {
        std::string source;
        bool asTable;
        std::string alias, dataset, workspace, srName;
        host::GeometryKind shapeType;
    };
    // The workspace of a shapefile or CSV is the folder, while that of a GeoPackage layer is the
    // file itself. The lines were written without a reference system and are expected to report
    // one named Unknown, not nothing.
    const Case cases[] = {
        {dir_.file("pts.shp"), false, "pts", "pts", dir_.path(), "WGS 84", host::kGeometryPoint},
        {dir_.file("lines.shp"), false, "lines", "lines", dir_.path(), "Unknown",
         host::kGeometryPolyline},
        {dir_.file("store.gpkg") + "|layername=a", false, "a", "a", dir_.file("store.gpkg"),
         "WGS 84", host::kGeometryPoint},
        {dir_.file("table.csv"), true, "table", "table", dir_.path(), "", host::kGeometryNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // A table has no shape type or spatial reference to compare, so those two columns of its
        // case are unused.
        if (c.asTable) {
            auto table = builder_.addTable(c.source)->Table();
            EXPECT_EQ(table->AliasName(), c.alias);
            EXPECT_EQ(table.As<host::IDataset>()->Name(), c.dataset);
            EXPECT_EQ(table.As<host::IDataset>()->Workspace()->PathName(), c.workspace);
            continue;
        }
        // The title renames the layer alone. The alias and the dataset name must go on reporting
        // the source.
        auto layer = builder_.addLayer(c.source, "Title");
        auto fc = layer->FeatureClass();
        EXPECT_EQ(layer->Name(), "Title");
        EXPECT_EQ(fc->AliasName(), c.alias);
        EXPECT_EQ(fc->ShapeType(), c.shapeType);
        // The layer and its feature class are both asked, because each answers as a dataset and
        // the two must agree.
        for (const auto& dataset : {layer.As<host::IDataset>(), fc.As<host::IDataset>()}) {
            EXPECT_EQ(dataset->Name(), c.dataset);
            EXPECT_EQ(dataset->Workspace()->PathName(), c.workspace);
        }
        for (const auto& geo : {layer.As<host::IGeoDataset>(), fc.As<host::IGeoDataset>()}) {
            EXPECT_EQ(geo->SpatialReference()->Name(), c.srName);
            // Ties the two facts together: the definition text is empty exactly when the name is
            // Unknown.
            EXPECT_EQ(geo->SpatialReference()->Wkt().empty(), c.srName == "Unknown");
        }
    }
    // A layer whose file is missing still tells where its data would be.
    auto gone = builder_.addLayer(dir_.file("gone.shp")).As<host::IDataset>();
    EXPECT_EQ(gone->Name(), "gone");
    EXPECT_EQ(gone->Workspace()->PathName(), dir_.path());
}

TEST_F(GdalMap, ShapeTypeOfEveryGeometryKind) {
    struct Case {
        OGRwkbGeometryType ogr;
        host::GeometryKind host;
    };
    // Single and multiple lines share one host kind, as do polygons, while multipoints have their
    // own. A Z coordinate makes no difference, and a layer with no geometry or an undeclared type
    // reports null.
    const Case cases[] = {
        {wkbPoint, host::kGeometryPoint},
        {wkbPoint25D, host::kGeometryPoint},
        {wkbMultiPoint, host::kGeometryMultipoint},
        {wkbLineString, host::kGeometryPolyline},
        {wkbMultiLineString, host::kGeometryPolyline},
        {wkbPolygon, host::kGeometryPolygon},
        {wkbMultiPolygon, host::kGeometryPolygon},
        {wkbNone, host::kGeometryNull},
        {wkbUnknown, host::kGeometryNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(OGRGeometryTypeToName(c.ogr));
        auto layer = builder_.addLayer(test::createFixture("Memory", "", {.geometry = c.ogr}), 0);
        EXPECT_EQ(layer->FeatureClass()->ShapeType(), c.host);
    }
}

// A feature class from somewhere else than this host.
class ForeignClass final : public host::IFeatureClass {
public:
    // The bodies return the least the interface allows, because the test expects the layer to
    // refuse the object for its type.
    Ref<host::IFields> Fields() const override { return nullptr; }
    std::int32_t FindField(const std::string&) const override { return -1; }
    std::string AliasName() const override { return ""; }
    host::GeometryKind ShapeType() const override { return host::kGeometryPoint; }
    std::int32_t FeatureCount(const Ref<host::IQueryFilter>&) const override { return 0; }
    Ref<host::IFeatureCursor> Search(const Ref<host::IQueryFilter>&, bool) override {
        return nullptr;
    }
    Ref<host::IFeatureBuffer> CreateFeatureBuffer() override { return nullptr; }
    Ref<host::IFeatureCursor> Insert(bool) override { return nullptr; }
};

TEST_F(GdalMap, NewFeatureLayersAndWhatTheBuilderRemembers) {
    auto layer = host::gdal::newFeatureLayer();
    host::gdal::SourceInfo info;
    EXPECT_EQ(layer->Name(), "");
    EXPECT_FALSE(layer->Valid());
    // A layer without a feature class has no source to describe, which is reported by the result
    // and not by an exception.
    EXPECT_FALSE(host::gdal::describeSource(layer, info));
    try {
        layer->SetFeatureClass(std::make_shared<ForeignClass>());
        ADD_FAILURE() << "no failure";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), host::err::kTypeMismatch);
    }
    // The geometry kind travels inside the field: the definition goes into the Shape field, and
    // that field into the list handed to CreateFeatureClass. No other field is given.
    auto def = std::make_shared<host::GeometryDef>();
    def->SetGeometryType(host::kGeometryPolyline);
    auto shape = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
    shape->SetGeometryDef(def);
    auto fields = std::make_shared<host::Fields>();
    fields->AddField(shape);
    auto created = host::gdal::newShapefileWorkspaceFactory()
                       ->OpenFromFile(dir_.path(), 0)
                       .As<host::IFeatureWorkspace>()
                       ->CreateFeatureClass("out", fields, nullptr, nullptr, host::kFeatureSimple,
                                            "Shape", " ");
    // The same layer that refused the foreign class now accepts one created by the host, becomes
    // valid and can name its source file.
    layer->SetFeatureClass(created);
    EXPECT_TRUE(layer->Valid());
    ASSERT_TRUE(host::gdal::describeSource(layer, info));
    EXPECT_EQ(info.source, dir_.file("out.shp"));

    auto points = builder_.addLayer(dir_.file("pts.shp"));
    // The query and the selection are recorded on the layer, and describeSource has to hand both
    // back. The one point has V = 1 and feature id 0, so it meets the query and is the one
    // selected.
    builder_.setDefinitionQuery(points, "V > 0");
    builder_.select(points, {0});
    ASSERT_TRUE(host::gdal::describeSource(points, info));
    EXPECT_EQ(info.source, dir_.file("pts.shp"));
    EXPECT_EQ(info.definitionQuery, "V > 0");
    EXPECT_EQ(info.selection, (std::vector<std::int64_t>{0}));
    EXPECT_FALSE(info.isRaster);

    ASSERT_TRUE(host::gdal::describeSource(builder_.addRaster(dir_.file("dem.tif")), info));
    EXPECT_TRUE(info.isRaster);
    // A group draws on no source of its own, so it is answered with false just like the empty
    // layer above.
    EXPECT_FALSE(host::gdal::describeSource(builder_.addGroup("G"), info));

    auto table = builder_.addTable(dir_.file("absent.csv"));
    // The file is absent, so the ids cannot be checked against rows, yet they are remembered. They
    // come back in ascending order: 3, 1 is reported as 1, 3.
    builder_.select(table, {3, 1});
    ASSERT_TRUE(host::gdal::describeSource(table, info));
    EXPECT_EQ(info.source, dir_.file("absent.csv"));
    EXPECT_EQ(info.selection, (std::vector<std::int64_t>{1, 3}));
}

}  // namespace
