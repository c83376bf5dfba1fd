/*
 * Checks map documents end to end: JSON files are loaded into a host application with maps, tables
 * and layers, saved again, or replaced by a plain list of sources. The tests first write small
 * shapefiles, a CSV table and a raster into a temporary folder, because valid sources and where
 * clauses need real data behind them. Summary then flattens the application into text, so one
 * string comparison covers names, validity, sources, queries, selections and search counts.
 * Refused documents are compared by message through errorOf.
 */
#include "app/map_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/feature_layer_factory.h"
#include "host/feature_workspace.h"
#include "host/field_objects.h"
#include "host/fields.h"
#include "host/gdal/gdal_context.h"
#include "host/gdal/map_builder.h"
#include "host/geometry.h"
#include "host/layers.h"
#include "host/map.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/table.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Ref;
using ::testing::HasSubstr;

// A point shapefile with an integer ELEV field, one point per value; object ids from 0.
void writeStations(const std::string& path, const std::vector<int>& elevations) {
    // Drivers must be registered before one can be looked up by name. Later tests that ask the
    // driver manager directly rely on this call too, through writeFixtures.
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    // The unique pointer closes the dataset when the function returns or throws. Closing flushes
    // the shapefile to disk, so the code under test can open it afterwards.
    GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) throw std::runtime_error("cannot create " + path);
    OGRLayer* layer = ds->CreateLayer(fs::path(path).stem().c_str(), nullptr, wkbPoint, nullptr);
    OGRFieldDefn elev("ELEV", OFTInteger);
    // The field has to exist before the loop below, because a feature takes its fields from the
    // layer definition when it is constructed.
    if (!layer || layer->CreateField(&elev) != OGRERR_NONE)
        throw std::runtime_error("cannot define " + path);
    for (std::size_t i = 0; i < elevations.size(); ++i) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("ELEV", elevations[i]);
        // Points lie at x = 0, 1, 2 and so on, with y fixed at 10, so no two points of a file
        // coincide.
        OGRPoint point(static_cast<double>(i), 10.0);
        feature.SetGeometry(&point);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            throw std::runtime_error("cannot write " + path);
    }
}

// wells.csv (object ids 1..5), stations.shp (ELEV 50, 150, 600, 800), survey/old.shp, a folder
// sub/ of two shapefiles (a multi-layer source), dem.asc (a raster).
void writeFixtures(const test::TempDir& dir) {
    // Object ids start at 1 in the CSV but at 0 in the shapefiles, and the expected selections
    // depend on it: Name = 'C' is the third row and gives id 3, while ELEV 600 is the third point
    // and gives id 2.
    test::writeFile(dir.file("wells.csv"),
                    "Name,FX,FY,TX,TY\nA,0,0,1,1\nB,1,1,2,2\nC,2,2,3,3\nD,3,3,4,4\nE,4,4,5,5\n");
    writeStations(dir.file("stations.shp"), {50, 150, 600, 800});
    // writeStations creates no folders, so the parent has to exist first.
    fs::create_directories(dir.file("survey"));
    writeStations(dir.file("survey/old.shp"), {1, 2});
    fs::create_directories(dir.file("sub"));
    writeStations(dir.file("sub/a.shp"), {1});
    // The two files differ in size, one point against three, so a search count shows which layer
    // of the folder was opened.
    writeStations(dir.file("sub/b.shp"), {1, 2, 3});
    test::writeFile(dir.file("dem.asc"),
                    "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n");
}

std::string writeDocument(const test::TempDir& dir, const std::string& name,
                          const std::string& json) {
    // Creating the parent lets a test put its document in a subfolder, such as "docs/map.json",
    // without preparing it.
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    test::writeFile(dir.file(name), json);
    return dir.file(name);
}

// The message of the DocumentError the step throws.
template <class F>
std::string errorOf(F&& step) {
    // Only DocumentError becomes text. Anything else a step throws passes through and fails the
    // test, so a leaked library exception is not mistaken for a proper refusal.
    try {
        step();
    } catch (const app::DocumentError& e) {
        return e.what();
    }
    return "no error";
}

std::int32_t searchCount(const Ref<host::IFeatureLayer>& layer) {
    // No filter is passed, so the count reflects what the layer itself lets through. A definition
    // query narrows it and a selection does not: Stations with ELEV > 100 counts 3 although only 2
    // features are selected.
    auto cursor = layer->Search(nullptr, true);
    std::int32_t n = 0;
    while (cursor->NextFeature()) ++n;
    return n;
}

// Everything a map document says about an application, one line per map, table and layer, with
// `root` shown as "<dir>"; a valid feature layer also shows how many features its Search gives.
class Summary {
public:
    // The root is a temporary folder whose path is not known in advance; replacing it by "<dir>"
    // lets the expected text be a constant.
    explicit Summary(std::string root) : root_(std::move(root)) {}

    std::string of(const Ref<host::IApplication>& app) {
        // The stream is a member so that the recursive layer() can append to it. Emptying it here
        // keeps one call's text out of the next.
        out_.str("");
        // Starting at -1 means that no map is marked unless documentMaps sets an index.
        int focus = -1;
        auto maps = host::gdal::documentMaps(app, &focus);
        for (std::size_t m = 0; m < maps.size(); ++m) {
            out_ << "map " << maps[m]->Name() << (static_cast<int>(m) == focus ? " (focus)" : "")
                 << "\n";
            auto tables = maps[m].As<host::IStandaloneTableCollection>();
            for (std::int32_t i = 0; i < tables->StandaloneTableCount(); ++i) {
                auto table = tables->StandaloneTable(i);
                host::gdal::SourceInfo info;
                host::gdal::describeSource(table, info);
                out_ << " table " << table->Name() << valid(table->Valid()) << source(info) << "\n";
            }
            // Top-level layers start at depth 1, which indents them by one space, level with the
            // tables of the same map.
            for (std::int32_t i = 0; i < maps[m]->LayerCount(); ++i) layer(maps[m]->Layer(i), 1);
        }
        return out_.str();
    }

private:
    static const char* valid(bool v) { return v ? " valid" : " invalid"; }

    std::string source(const host::gdal::SourceInfo& info) const {
        std::string s = info.source;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A source outside the root, such as far.csv in the save test, keeps its full path.
        if (s.rfind(root_, 0) == 0) s = "<dir>" + s.substr(root_.size());
        std::string text = " " + s;
        if (!info.definitionQuery.empty()) text += " query \"" + info.definitionQuery + "\"";
        // An empty selection prints nothing, so the text does not tell "no selection" from "a
        // selection that holds no ids".
        if (!info.selection.empty()) {
            text += " selection";
            for (auto id : info.selection) text += " " + std::to_string(id);
        }
        return text;
    }

    void layer(const Ref<host::ILayer>& l, int depth) {
        out_ << std::string(static_cast<std::size_t>(depth), ' ');
        // A group has no source of its own. It prints its name, then its children one space
        // deeper, and returns before the source lookup.
        if (l.Is<host::IGroupLayer>()) {
            auto group = l.As<host::IGroupLayer>();
            out_ << "group " << l->Name() << "\n";
            for (std::int32_t i = 0; i < group->Count(); ++i) layer(group->Layer(i), depth + 1);
            return;
        }
        host::gdal::SourceInfo info;
        host::gdal::describeSource(l, info);
        out_ << (l.Is<host::IFeatureLayer>() ? "layer " : "raster ") << l->Name()
             << valid(l->Valid()) << source(info);
        // Validity is tested first, so a layer whose data is missing is listed without being
        // searched.
        if (l.Is<host::IFeatureLayer>() && l->Valid())
            out_ << " search " << searchCount(l.As<host::IFeatureLayer>());
        out_ << "\n";
    }

    std::string root_;
    std::ostringstream out_;
};

// Mixes sources that open with sources that do not, and leaves out some names to exercise the
// defaults. A default name comes from the file without its extension ("wells.csv" gives "wells")
// or from the layer after the bar ("sub|layername=b" gives "b"). The focus map is the second one,
// so the rule that the first map is the default cannot hide a wrong result.
const char* kFullDocument = R"({
  "focus_map": "Other",
  "maps": [
    { "name": "Layers",
      "tables": [ { "name": "Wells", "source": "wells.csv", "selection": [1, 4] },
                  { "source": "wells.csv", "selection": { "where": "Name = 'C'" } },
                  { "source": "lost.csv", "selection": { "where": "Name = 'C'" } } ],
      "layers": [ { "name": "Stations", "source": "stations.shp",
                    "definition_query": "ELEV > 100", "selection": { "where": "ELEV > 500" } },
                  { "name": "Survey", "group": [
                      { "name": "Old", "source": "survey/old.shp", "selection": [0] },
                      { "name": "Inner", "group": [ { "source": "sub|layername=b" } ] } ] },
                  { "name": "DEM", "raster": "dem.asc" },
                  { "name": "Gone", "source": "missing.shp", "definition_query": "ELEV > 1",
                    "selection": { "where": "ELEV > 1" } },
                  { "source": "missing.shp" },
                  { "raster": "nothing.tif" } ] },
    { "name": "Other", "layers": [ { "source": "stations.shp" } ] } ] })";

TEST(MapDocument, LoadsMapsTablesLayersGroupsRastersSelectionsAndQueries) {
    test::TempDir dir;
    writeFixtures(dir);
    auto app = app::loadMapDocument(writeDocument(dir, "map.json", kFullDocument));

    // A missing source does not stop the load; its entry is listed as invalid. Gone keeps its
    // definition query, but a where selection on missing data yields no ids, as for Gone and lost.
    // The query on Stations belongs to that layer alone: the same shapefile in Other still finds
    // all 4 points.
    EXPECT_EQ(Summary(dir.path()).of(app),
              "map Layers\n"
              " table Wells valid <dir>/wells.csv selection 1 4\n"
              " table wells valid <dir>/wells.csv selection 3\n"
              " table lost invalid <dir>/lost.csv\n"
              " layer Stations valid <dir>/stations.shp query \"ELEV > 100\" selection 2 3 "
              "search 3\n"
              " group Survey\n"
              "  layer Old valid <dir>/survey/old.shp selection 0 search 2\n"
              "  group Inner\n"
              "   layer b valid <dir>/sub|layername=b search 3\n"
              " raster DEM valid <dir>/dem.asc\n"
              " layer Gone invalid <dir>/missing.shp query \"ELEV > 1\"\n"
              " layer missing invalid <dir>/missing.shp\n"
              " raster nothing invalid <dir>/nothing.tif\n"
              "map Other (focus)\n"
              " layer stations valid <dir>/stations.shp search 4\n");
    auto doc = app->Document().As<host::IMxDocument>();
    EXPECT_EQ(doc->FocusMap()->Name(), "Other");
}

TEST(MapDocument, FocusIsTheFirstMapUnlessNamed) {
    test::TempDir dir;
    auto app = app::loadMapDocument(
        writeDocument(dir, "map.json", R"({"maps": [{"name": "A"}, {"name": "B"}]})"));
    EXPECT_EQ(app->Document().As<host::IMxDocument>()->FocusMap()->Name(), "A");

    // A document without maps is accepted. It has no focus map, so callers get a null reference
    // there and not an empty map.
    auto empty = app::loadMapDocument(writeDocument(dir, "empty.json", R"({"maps": []})"));
    EXPECT_TRUE(empty->Document().As<host::IMxDocument>()->FocusMap().isNothing());
}

TEST(MapDocument, ResolvesSourcesAgainstTheDocumentsFolder) {
    test::TempDir dir;
    writeFixtures(dir);
    struct Case {
        std::string written;
        std::string resolved;
        bool valid;
    };
    // The document lies in docs/, so "../wells.csv" climbs to the temporary folder and "here.shp"
    // stays in docs/. Dots are folded away and the part after the bar is kept. Absolute paths,
    // /vsi paths and strings with a driver prefix such as GPKG: must come through unchanged, for
    // joining them to a folder would break them.
    const std::vector<Case> cases = {
        {"../wells.csv", dir.file("wells.csv"), true},
        {"./../survey/./old.shp", dir.file("survey/old.shp"), true},
        {"../sub|layername=a", dir.file("sub") + "|layername=a", true},
        {dir.file("stations.shp"), dir.file("stations.shp"), true},
        {"here.shp", dir.file("docs/here.shp"), false},
        {"/vsimem/none.csv", "/vsimem/none.csv", false},
        {"GPKG:none.gpkg:t", "GPKG:none.gpkg:t", false},
        {"/vsizip/none.zip/a.shp|layername=a", "/vsizip/none.zip/a.shp|layername=a", false},
    };
    std::string layers;
    // The paths go into the JSON unescaped, which works as long as they hold no quotes or
    // backslashes.
    for (const Case& c : cases)
        layers += (layers.empty() ? "" : ",") + ("{\"source\": \"" + c.written + "\"}");
    auto app = app::loadMapDocument(
        writeDocument(dir, "docs/map.json", "{\"maps\": [{\"layers\": [" + layers + "]}]}"));

    // The single map has no name in focus_map, so it is the focus by default.
    auto map = app->Document().As<host::IMxDocument>()->FocusMap();
    // Layers are matched to cases by index, so a differing count ends the test before the loop.
    ASSERT_EQ(map->LayerCount(), static_cast<std::int32_t>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].written);
        auto layer = map->Layer(static_cast<std::int32_t>(i));
        host::gdal::SourceInfo info;
        ASSERT_TRUE(host::gdal::describeSource(layer, info));
        // Resolution is checked for sources that cannot be opened as well, since a document has to
        // keep naming them correctly.
        EXPECT_EQ(info.source, cases[i].resolved);
        EXPECT_EQ(layer->Valid(), cases[i].valid);
    }
}

TEST(MapDocument, RejectsBadDocumentsNamingThePlace) {
    test::TempDir dir;
    writeFixtures(dir);
    struct Case {
        const char* document;
        const char* message;
    };
    // Messages give the path of the faulty element with indexes from 0, so maps[0].layers[1] is
    // the second layer of the first map. Most structural cases name files such as a.shp that do
    // not exist; a missing source is no error, so the refusal can come only from the structure.
    // The last two need the real stations.shp, because a bad query or an unknown field shows only
    // against open data, and their expected text stops at the place.
    const std::vector<Case> cases = {
        {R"({"maps": [)", "parse error at line 1, column 11"},
        {"{\n  \"maps\": [],\n  \"focus_map\": \"A\",\n}", "parse error at line 4, column 1"},
        {"", "parse error at line 1, column 1"},
        {R"([])", "expected an object, found array"},
        {R"({})", "missing key \"maps\""},
        {R"({"maps": [], "focus": "A"})",
         "focus: unknown key (a map document has focus_map, maps, output, lines)"},
        {R"({"maps": [], "output": "GPKG"})", "output: expected an object, found string"},
        {R"({"maps": [], "output": {"layer": "legs"}})", "output: missing key \"format\""},
        {R"({"maps": [], "output": {"format": ""}})", "output.format: names no format"},
        {R"({"maps": [], "output": {"format": "GPKG", "table": "x"}})",
         "output.table: unknown key (an output has format, layer)"},
        {R"({"maps": {}})", "maps: expected an array, found object"},
        {R"({"maps": [{"name": "A"}], "focus_map": "B"})", "focus_map: no map is named \"B\""},
        {R"({"maps": [{"name": "A"}], "focus_map": 1})",
         "focus_map: expected a string, found number"},
        {R"({"maps": [3]})", "maps[0]: expected an object, found number"},
        {R"({"maps": [{"name": 7}]})", "maps[0].name: expected a string, found number"},
        {R"({"maps": [{"layer": []}]})", "maps[0].layer: unknown key"},
        {R"({"maps": [{"tables": [{"name": "T"}]}]})", "maps[0].tables[0]: missing key \"source\""},
        {R"({"maps": [{"tables": [{"source": ""}]}]})",
         "maps[0].tables[0].source: expected a path or connection string, found an empty string"},
        {R"({"maps": [{"tables": [{"source": "wells.csv", "definition_query": "x"}]}]})",
         "maps[0].tables[0].definition_query: unknown key"},
        {R"({"maps": [{"layers": [{"name": "L"}]}]})",
         "maps[0].layers[0]: a layer needs exactly one of \"source\", \"group\" or \"raster\""},
        {R"({"maps": [{"layers": [{"source": "a.shp", "raster": "a.tif"}]}]})",
         "maps[0].layers[0]: a layer needs exactly one of \"source\", \"group\" or \"raster\", "
         "found \"source\" and \"raster\""},
        {R"({"maps": [{"layers": [{"source": "a.shp"}, {"source": "b.shp", "selection": 4}]}]})",
         "maps[0].layers[1].selection: expected a list of object ids or {\"where\": …}"},
        {R"({"maps": [{"layers": [{"source": "a.shp", "selection": {"where": "x", "and": 1}}]}]})",
         "maps[0].layers[0].selection: expected a list of object ids or {\"where\": …}"},
        {R"({"maps": [{"layers": [{"source": "a.shp", "selection": {"where": 1}}]}]})",
         "maps[0].layers[0].selection.where: expected a string, found number"},
        {R"({"maps": [{"tables": [{"source": "wells.csv", "selection": [1, "2"]}]}]})",
         "maps[0].tables[0].selection[1]: expected an object id (a whole number, 0 or more), "
         "found \"2\""},
        {R"({"maps": [{"tables": [{"source": "wells.csv", "selection": [-1]}]}]})",
         "maps[0].tables[0].selection[0]: expected an object id"},
        {R"({"maps": [{"tables": [{"source": "wells.csv", "selection": [1.5]}]}]})",
         "maps[0].tables[0].selection[0]: expected an object id"},
        {R"({"maps": [{"layers": [{"raster": "dem.asc", "definition_query": "x"}]}]})",
         "maps[0].layers[0].definition_query: only a feature layer (one with \"source\") has one"},
        {R"({"maps": [{"layers": [{"group": [], "selection": [1]}]}]})",
         "maps[0].layers[0].selection: only a feature layer"},
        {R"({"maps": [{"layers": [{"group": {}}]}]})",
         "maps[0].layers[0].group: expected an array, found object"},
        {R"({"maps": [{"layers": [{"group": [{"group": [{"source": "a.shp", "colour": 1}]}]}]}]})",
         "maps[0].layers[0].group[0].group[0].colour: unknown key"},
        {R"({"maps": [{"layers": [{"source": "stations.shp", "definition_query": "ELEV >>> 1"}]}]})",
         "maps[0].layers[0].definition_query: "},
        {R"({"maps": [{"layers": [{"source": "stations.shp", "selection": {"where": "NOPE = 1"}}]}]})",
         "maps[0].layers[0].selection: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const std::string path = writeDocument(dir, "map.json", c.document);
        // The document's path must stand directly before the message, so a report tells both the
        // file and the place in it.
        EXPECT_THAT(errorOf([&] { app::loadMapDocument(path); }),
                    HasSubstr(path + ": " + c.message));
    }
    // A document that is absent is refused, unlike a data source that is absent.
    EXPECT_THAT(errorOf([&] { app::loadMapDocument(dir.file("absent.json")); }),
                HasSubstr("absent.json: cannot open the map document"));
}

TEST(MapDocument, GroupsNestedTooDeeplyAreRefusedNotACrash) {
    test::TempDir dir;
    std::string layers;
    // Opening and closing parts are added in separate loops to balance the text. At 11 + 2
    // characters a level it comes to about 1.3 MB, below the 16 MiB limit of readMapDocumentFile,
    // so depth and not size is what gets it refused.
    for (int i = 0; i < 100000; ++i) layers += "{\"group\": [";
    layers += "{\"source\": \"a.shp\"}";
    for (int i = 0; i < 100000; ++i) layers += "]}";
    const std::string path =
        writeDocument(dir, "map.json", "{\"maps\": [{\"layers\": [" + layers + "]}]}");
    EXPECT_THAT(errorOf([&] { app::loadMapDocument(path); }),
                HasSubstr("group layers nest deeper than"));
}

// The layer the tool adds: a new shapefile from the store, put at the top of the focus map.
void addToolLayer(const Ref<host::IApplication>& app, const std::string& folder) {
    // A shapefile has one geometry type, so the geometry field carries its definition, here
    // polylines without a known coordinate system, when the feature class is created.
    auto fields = std::make_shared<host::Fields>();
    auto shape = std::make_shared<host::Field>("Shape", host::kFieldGeometry);
    auto def = std::make_shared<host::GeometryDef>();
    def->SetGeometryType(host::kGeometryPolyline);
    def->SetSpatialReference(std::make_shared<host::UnknownCoordinateSystem>());
    shape->SetGeometryDef(def);
    fields->AddField(shape);
    // The folder is opened as a workspace, so the caller creates it beforehand.
    auto workspace = host::gdal::newShapefileWorkspaceFactory()->OpenFromFile(folder, 0);
    // The name "Shape" has to match the geometry field defined above. The result is lines.shp in
    // the folder, with no features yet.
    auto fc = workspace.As<host::IFeatureWorkspace>()->CreateFeatureClass(
        "lines", fields, nullptr, nullptr, host::kFeatureSimple, "Shape", "");
    auto layer = host::gdal::newFeatureLayer();
    layer->SetFeatureClass(fc);
    layer->SetName("lines");
    // Needs a document that has a focus map. In kFullDocument that is Other, so the new layer
    // appears there and not under Layers.
    app->Document().As<host::IMxDocument>()->FocusMap()->AddLayer(layer);
}

std::string readText(const std::string& path) {
    // A file that cannot be opened gives an empty string, so the checks on its content fail
    // without an exception.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MapDocument, SaveThenLoadGivesTheSameMaps) {
    test::TempDir dir;
    // A second temporary folder provides a source outside the document's tree, which is saved with
    // an absolute path and not a relative one.
    test::TempDir elsewhere;
    writeFixtures(dir);
    test::writeFile(elsewhere.file("far.csv"), "Name,V\nx,1\ny,2\n");
    std::string doc = kFullDocument;
    // The searched text is 11 characters long, so the new table goes in right after the first
    // opening bracket, replacing nothing. Its trailing comma separates it from the Wells entry
    // that follows.
    doc.replace(doc.find("\"tables\": [") + 11, 0,
                "{\"source\": \"" + elsewhere.file("far.csv") + "\", \"selection\": [2]},");
    fs::create_directories(dir.file("out"));

    std::string before;
    {
        auto app = app::loadMapDocument(writeDocument(dir, "map.json", doc));
        addToolLayer(app, dir.file("out"));
        // The target folder must exist, because saving into a missing folder is refused.
        fs::create_directories(dir.file("saved"));
        app::saveMapDocument(app, dir.file("saved/map.json"));
        // Taken while the application still holds its layers, and after the save, so it would also
        // show a change that saving made to them.
        before = Summary(dir.path()).of(app);
    }  // closes the new shapefile before it is opened again
    // Confirms that the added layer and table are in the summary at all. Without this, the final
    // comparison could succeed with both of them lost on each side.
    ASSERT_THAT(before, HasSubstr(" layer lines valid <dir>/out/lines.shp search 0\n"));
    ASSERT_THAT(before,
                HasSubstr(" table far valid " + elsewhere.file("far.csv") + " selection 2\n"));

    const std::string saved = readText(dir.file("saved/map.json"));
    // Relative sources are written from the folder of the saved document: wells.csv lies one level
    // above saved/, hence "../". The original document named it without that prefix, so the paths
    // were computed anew and not copied.
    EXPECT_THAT(saved, HasSubstr("\"source\": \"../wells.csv\""));
    EXPECT_THAT(saved, HasSubstr("\"source\": \"../out/lines.shp\""));
    EXPECT_THAT(saved, HasSubstr("\"source\": \"../sub|layername=b\""));
    EXPECT_THAT(saved, HasSubstr("\"raster\": \"../dem.asc\""));
    EXPECT_THAT(saved, HasSubstr("\"source\": \"" + elsewhere.file("far.csv") + "\""));

    // Loading from another folder than the original gives the same text only if each rewritten
    // path leads back to the same data and the focus, queries and selected ids survive.
    EXPECT_EQ(Summary(dir.path()).of(app::loadMapDocument(dir.file("saved/map.json"))), before);
}

TEST(MapDocument, SaveFailsClearly) {
    test::TempDir dir;
    writeFixtures(dir);
    auto app = app::loadMapDocument(
        writeDocument(dir, "map.json", R"({"maps": [{"layers": [{"source": "stations.shp"}]}]})"));
    EXPECT_THAT(errorOf([&] { app::saveMapDocument(app, dir.file("no/such/folder/map.json")); }),
                HasSubstr("no/such/folder/map.json: cannot write the map document"));

    // A layer over an in-memory dataset has nothing a document could name.
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("Memory");
    GDALDataset* ds = mem->Create("", 0, 0, 0, GDT_Unknown, nullptr);
    ds->CreateLayer("scratch", nullptr, wkbPoint, nullptr);
    host::gdal::MapBuilder builder;
    builder.addLayer(ds, 0);
    EXPECT_THAT(errorOf([&] { app::saveMapDocument(builder.application(), dir.file("mem.json")); }),
                HasSubstr("mem.json: cannot save layer \"scratch\": its data is not in a file"));
    // The refusal must leave no file behind, not even a partial document.
    EXPECT_FALSE(fs::exists(dir.file("mem.json")));
}

TEST(MapDocument, BuildsOneFocusMapFromSources) {
    test::TempDir dir;
    writeFixtures(dir);
    // The first list becomes tables and the second layers, in the given order, all in one map
    // called "Layers" that has the focus.
    auto app = app::buildFromSources({dir.file("wells.csv")},
                                     {dir.file("stations.shp"), dir.file("sub") + "|layername=b"});
    EXPECT_EQ(Summary(dir.path()).of(app),
              "map Layers (focus)\n"
              " table wells valid <dir>/wells.csv\n"
              " layer stations valid <dir>/stations.shp search 4\n"
              " layer b valid <dir>/sub|layername=b search 3\n");

    // Unlike loadMapDocument, which keeps a missing source as an invalid layer, this call refuses
    // it. The message starts with the option --layer, as there is no document whose place could be
    // named.
    EXPECT_THAT(
        errorOf([&] { app::buildFromSources({dir.file("wells.csv")}, {dir.file("none.shp")}); }),
        HasSubstr("--layer " + dir.file("none.shp") + ": the source cannot be opened"));
}

}  // namespace
