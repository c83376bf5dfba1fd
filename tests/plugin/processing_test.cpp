// The plugin's Processing provider and its algorithm "Records to lines", offscreen: the plugin
// library as built is loaded as qgis_process's loader loads it, and the algorithm runs through
// QGIS's own API. Outputs are read back with plain GDAL.
#include <dlfcn.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <qgsapplication.h>
#include <qgsfeature.h>
#include <qgsprocessingalgorithm.h>
#include <qgsprocessingcontext.h>
#include <qgsprocessingfeedback.h>
#include <qgsprocessingprovider.h>
#include <qgsprocessingregistry.h>
#include <qgsprocessingutils.h>
#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/qgis_environment.h"
#include "support/temp_dir.h"

namespace {

using AddFunction = bool (*)();
using RemoveFunction = void (*)();

// Set once in the environment's SetUp and shared by the tests below.
AddFunction addProvider = nullptr;
RemoveFunction removeProvider = nullptr;

// QGIS as the other tests start it, with the plugin's provider functions.
class QgisEnvironment : public test::QgisEnvironment {
public:
    void SetUp() override {
        // QGIS must be running before the library is loaded and its provider is added to the
        // registry. RTLD_NOW binds the library's functions at loading, so a missing one is
        // reported here through dlerror and not in the middle of a test.
        test::QgisEnvironment::SetUp();
        // Loaded once and never closed, as the loader for qgis_process does.
        void* library = dlopen(QUORVANE_PLUGIN_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(library, nullptr) << dlerror();
        addProvider = reinterpret_cast<AddFunction>(dlsym(library, "quorvane_processing_add"));
        removeProvider =
            reinterpret_cast<RemoveFunction>(dlsym(library, "quorvane_processing_remove"));
        ASSERT_NE(addProvider, nullptr);
        ASSERT_NE(removeProvider, nullptr);
    }
    void TearDown() override {
        // The provider goes while the application and its registry still exist; the base class
        // ends them next.
        removeProvider();
        test::QgisEnvironment::TearDown();
    }
};
// Registered during static initialisation, so that GoogleTest runs SetUp before the first test.
// GoogleTest takes ownership of the object, so it is not deleted here.
const auto* const kQgis = ::testing::AddGlobalTestEnvironment(new QgisEnvironment);

constexpr const char* kAlgorithm = "quorvane:recordstolines";

// A memory table of bores: ID, Name, X1, Y1, X2, Y2; `rows` of them, the n-th from (n, 2n) to
// (n + 3, 2n + 4); a row in `nullX1` has no X1.
std::unique_ptr<QgsVectorLayer> boresTable(int rows, int nullX1 = -1) {
    auto layer = std::make_unique<QgsVectorLayer>(
        "None?field=ID:integer&field=Name:string(20)&field=X1:double&field=Y1:double"
        "&field=X2:double&field=Y2:double",
        "bores", "memory");
    QgsFeatureList features;
    for (int n = 1; n <= rows; ++n) {
        QgsFeature f(layer->fields());
        QgsAttributes values;
        // Each bore is 3 across and 4 up, so its length is 5 whichever row is looked at. Row 4,
        // for instance, runs from (4, 8) to (7, 12). The null is a typed one, and with the default
        // of -1 no row gets it.
        values << n << QStringLiteral("Bore %1").arg(n)
               << (n == nullX1 ? QVariant(QVariant::Double) : QVariant(double(n))) << double(2 * n)
               << double(n + 3) << double(2 * n + 4);
        f.setAttributes(values);
        features.append(f);
    }
    layer->dataProvider()->addFeatures(features);
    return layer;
}

// The smallest valid set of choices for boresTable; tests insert further parameters over it. The
// map holds a pointer to the layer, so the layer must outlive the run.
QVariantMap tableChoices(QgsVectorLayer& layer, const QString& output) {
    return {{"INPUT", QVariant::fromValue(&layer)},
            {"FROM_X", "X1"},
            {"FROM_Y", "Y1"},
            {"TO_X", "X2"},
            {"TO_Y", "Y2"},
            {"OUTPUT", output}};
}

struct AlgorithmRun {
    bool ok = false;
    QVariantMap results;
    QString log;
    QString error;  // what the exception said
};

// Runs the algorithm as the toolbox does: parameters checked, then the run.
AlgorithmRun runAlgorithm(const QVariantMap& parameters, QgsProcessingContext& context,
                          QgsProcessingFeedback* feedback = nullptr) {
    const QgsProcessingAlgorithm* algorithm =
        QgsApplication::processingRegistry()->algorithmById(kAlgorithm);
    EXPECT_NE(algorithm, nullptr);
    QgsProcessingFeedback own;
    // The caller's feedback is used when given, so that a test can cancel the run through it.
    QgsProcessingFeedback* fb = feedback ? feedback : &own;
    AlgorithmRun run;
    // The registry keeps its own algorithm; the check and the run work on a fresh instance that is
    // released on return.
    std::unique_ptr<QgsProcessingAlgorithm> instance(algorithm->create());
    QString message;
    // A refusal here returns with ok still false and an empty log, so its reason is found in error
    // alone.
    if (!instance->checkParameterValues(parameters, context, &message)) {
        run.error = message;
        return run;
    }
    try {
        run.results = instance->run(parameters, context, fb, &run.ok);
    } catch (const QgsProcessingException& e) {
        run.error = e.what();
    }
    run.log = fb->textLog();
    // A run can fail without an exception arriving here, because QGIS may catch it and report it
    // to the feedback. The log then serves as the error text, so tests can look in one place for
    // the reason.
    if (!run.ok && run.error.isEmpty()) run.error = run.log;
    return run;
}

// The layer a run put in its context (a temporary layer).
QgsVectorLayer* outputLayer(const AlgorithmRun& run, QgsProcessingContext& context) {
    // The context owns a temporary layer, so the pointer is good only while the context lives. The
    // cast gives null when the layer is missing or is not a vector layer.
    return qobject_cast<QgsVectorLayer*>(
        QgsProcessingUtils::mapLayerFromString(run.results.value("OUTPUT").toString(), context));
}

// A layer of a file as plain GDAL reads it: field names and each feature's values as doubles
// (text fields as NaN).
struct Read {
    std::vector<std::string> fields;
    std::vector<std::vector<double>> rows;
    std::vector<std::string> texts;  // the Name field's
};

Read readWithGdal(const std::string& path) {
    // Repeated calls are harmless, so each reader registers the drivers itself.
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
    EXPECT_TRUE(ds) << path;
    Read read;
    // An ASSERT cannot be used in a function that returns a value, so a failed opening is recorded
    // above and an empty result returned.
    if (!ds) return read;
    OGRLayer* layer = ds->GetLayer(0);
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        read.fields.push_back(defn->GetFieldDefn(i)->GetNameRef());
    for (auto& f : *layer) {
        std::vector<double> values;
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            const bool text = defn->GetFieldDefn(i)->GetType() == OFTString;
            // The NaN keeps a place for each text field, so that an index into a row is also an
            // index into fields.
            values.push_back(text ? NAN : f->GetFieldAsDouble(i));
            // One entry for each text field of each feature. The bores have a single text field,
            // so texts and rows share their indices.
            if (text) read.texts.push_back(f->GetFieldAsString(i));
        }
        read.rows.push_back(values);
    }
    return read;
}

// The six input fields come first, then the computed ones, with none for Z because tableChoices
// gives no Z. All the names fit in ten characters, so a shapefile keeps them whole. Dist_2D is at
// index 6 and From_X at 7.
const std::vector<std::string> kTableFields{"ID",      "Name",   "X1",     "Y1",   "X2",  "Y2",
                                            "Dist_2D", "From_X", "From_Y", "To_X", "To_Y"};

TEST(ProcessingProvider, IsRegisteredOnceAndRemovedCleanly) {
    QgsProcessingRegistry* registry = QgsApplication::processingRegistry();
    ASSERT_TRUE(addProvider());
    ASSERT_TRUE(addProvider());  // a second call adds no second provider
    int ours = 0;
    // Each match adds 1, so a provider registered twice would give 2.
    for (QgsProcessingProvider* p : registry->providers()) ours += p->id() == "quorvane";
    EXPECT_EQ(ours, 1);
    const QgsProcessingAlgorithm* algorithm = registry->algorithmById(kAlgorithm);
    ASSERT_NE(algorithm, nullptr);
    EXPECT_EQ(algorithm->displayName(), "Records to lines");
    EXPECT_FALSE(algorithm->group().isEmpty());
    EXPECT_FALSE(algorithm->shortHelpString().isEmpty());
    EXPECT_TRUE(algorithm->helpUrl().startsWith("file:///")) << algorithm->helpUrl().toStdString();
    EXPECT_TRUE(algorithm->helpUrl().endsWith("qgis-processing.md"));
    EXPECT_FALSE(algorithm->icon().isNull());

    // The algorithm belongs to its provider, so the pointer taken above must not be used from here
    // on; the checks below ask the registry again.
    removeProvider();
    EXPECT_EQ(registry->providerById("quorvane"), nullptr);
    EXPECT_EQ(registry->algorithmById(kAlgorithm), nullptr);
    removeProvider();  // nothing left to remove
    // Adding must work again after a removal, and it leaves the provider in place at the end of
    // this test.
    ASSERT_TRUE(addProvider());
    EXPECT_NE(registry->algorithmById(kAlgorithm), nullptr);
}

// The plugin must tell its own provider from another by more than the id: adding reports failure
// when the id is taken, and removing leaves the other provider alone.
TEST(ProcessingProvider, LeavesAProviderOfTheSameIdThatIsNotOurs) {
    class Other final : public QgsProcessingProvider {
    public:
        QString id() const override { return "quorvane"; }
        QString name() const override { return "someone else's"; }

    protected:
        void loadAlgorithms() override {}
    };
    QgsProcessingRegistry* registry = QgsApplication::processingRegistry();
    // An earlier test may have left the plugin's provider registered, and it would hold the id
    // that Other needs.
    removeProvider();
    // The registry takes ownership once the provider is added, so there is no delete here.
    auto* other = new Other;
    ASSERT_TRUE(registry->addProvider(other));
    EXPECT_FALSE(addProvider());
    removeProvider();
    EXPECT_EQ(registry->providerById("quorvane"), other);
    // The registry deletes the provider here, which frees the id for the plugin's own.
    registry->removeProvider(other);
    ASSERT_TRUE(addProvider());
}

TEST(RecordsToLines, ParametersHaveTheirNamesAndTypes) {
    ASSERT_TRUE(addProvider());
    const QgsProcessingAlgorithm* algorithm =
        QgsApplication::processingRegistry()->algorithmById(kAlgorithm);
    ASSERT_NE(algorithm, nullptr);
    // Saved models and scripts refer to parameters by these names. The order is checked too,
    // because definitions are compared by position.
    const std::vector<std::pair<std::string, std::string>> expected{{"INPUT", "vector"},
                                                                    {"FROM_X", "field"},
                                                                    {"FROM_Y", "field"},
                                                                    {"TO_X", "field"},
                                                                    {"TO_Y", "field"},
                                                                    {"FROM_Z", "field"},
                                                                    {"TO_Z", "field"},
                                                                    {"SELECTED_ONLY", "boolean"},
                                                                    {"SRS", "crs"},
                                                                    {"LINE_Z", "boolean"},
                                                                    {"GEODESIC", "boolean"},
                                                                    {"LINE_TYPE", "enum"},
                                                                    {"MAX_SEGMENT", "number"},
                                                                    {"SKIP_BAD", "boolean"},
                                                                    {"OUTPUT", "sink"}};
    const QgsProcessingParameterDefinitions definitions = algorithm->parameterDefinitions();
    // A difference in number ends the test here, before the loop could index past the end of the
    // definitions.
    ASSERT_EQ(definitions.size(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(definitions[static_cast<int>(i)]->name().toStdString(), expected[i].first);
        EXPECT_EQ(definitions[static_cast<int>(i)]->type().toStdString(), expected[i].second)
            << expected[i].first;
    }
    // With this flag QGIS runs the algorithm in the main thread and not in a background task.
    EXPECT_EQ(algorithm->flags() & QgsProcessingAlgorithm::FlagNoThreading,
              QgsProcessingAlgorithm::FlagNoThreading);
}

// What the dialog's Process rule refuses, refused before the run with its reason.
TEST(RecordsToLines, RefusesWhatTheDialogRefuses) {
    ASSERT_TRUE(addProvider());
    auto layer = boresTable(3);
    // Each case lays its change over a valid set of choices, so the refusal can be put down to
    // that change. The text need only occur somewhere in the message.
    struct Case {
        QVariantMap change;
        const char* says;
    };
    // In the first case the end takes the start's fields, so every line would have no length. The
    // second gives FROM_Z and leaves TO_Z unset. The later ones ask for a selection, an SRS or a Z
    // that the parameters and the table do not supply.
    const std::vector<Case> cases{
        {{{"TO_X", "X1"}, {"TO_Y", "Y1"}}, "the same planar point"},
        {{{"FROM_Z", "X1"}}, "Z"},
        {{{"FROM_Y", "Name"}}, "FROM_Y \"Name\" is not offered"},
        {{{"FROM_X", "[Shape]"}}, "FROM_X [Shape]"},
        {{{"FROM_X", QVariant()}},
         "FROM_X [Shape]"},  // empty: the point's own, which a table lacks
        {{{"SELECTED_ONLY", true}}, "SELECTED_ONLY"},
        {{{"GEODESIC", true}}, "GEODESIC"},
        {{{"LINE_Z", true}}, "LINE_Z"},
        {{{"LINE_TYPE", 1}}, "LINE_TYPE"},  // a geodesic needs the table's SRS
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        QgsProcessingContext context;
        QVariantMap parameters = tableChoices(*layer, QString::fromStdString(dir.file("x.gpkg")));
        // Inserting replaces the value of a key already present, so a change can override a valid
        // choice as well as add a parameter.
        for (auto it = c.change.begin(); it != c.change.end(); ++it)
            parameters.insert(it.key(), it.value());
        const AlgorithmRun run = runAlgorithm(parameters, context);
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(run.error.contains(c.says)) << c.says << ": " << run.error.toStdString();
    }
    // Checked after all the cases: a refused run must not leave even an empty output behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.gpkg")));
}

TEST(RecordsToLines, WritesATemporaryLayer) {
    ASSERT_TRUE(addProvider());
    auto layer = boresTable(3);
    QgsProcessingContext context;
    const AlgorithmRun run = runAlgorithm(tableChoices(*layer, "TEMPORARY_OUTPUT"), context);
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    QgsVectorLayer* out = outputLayer(run, context);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->featureCount(), 3);
    // Without a line type chosen, each record gives one straight line, so the layer is of single
    // lines.
    EXPECT_EQ(out->wkbType(), QgsWkbTypes::LineString);
    std::vector<std::string> names;
    for (const QgsField& f : out->fields()) names.push_back(f.name().toStdString());
    EXPECT_EQ(names, kTableFields);
    QgsFeature f;
    QgsFeatureIterator it = out->getFeatures();
    ASSERT_TRUE(it.nextFeature(f));
    // Bore 1 runs from (1, 2) to (4, 6), a length of 5.
    EXPECT_EQ(f.attribute("Dist_2D").toDouble(), 5.0);
    EXPECT_EQ(f.attribute("Name").toString(), "Bore 1");
    EXPECT_EQ(f.geometry().asWkt(), "LineString (1 2, 4 6)");
}

// A leg from Tokyo to San Francisco drawn as a geodesic of vertices at most 500 km apart: cut
// at the antimeridian into two parts, in the temporary layer and in a GeoPackage as GDAL reads
// it; a rhumb line gets its own length.
TEST(RecordsToLines, DrawsLinesAlongTheEarthCutAtTheAntimeridian) {
    ASSERT_TRUE(addProvider());
    auto layer = std::make_unique<QgsVectorLayer>(
        "None?field=X1:double&field=Y1:double&field=X2:double&field=Y2:double", "legs", "memory");
    QgsFeature leg(layer->fields());
    // Going east from 139.78 it is 40.22 degrees to the antimeridian and another 57.62 to -122.38,
    // 97.84 in all. The way west would be 262.16 degrees, so the short line crosses the
    // antimeridian.
    leg.setAttributes(QgsAttributes() << 139.78 << 35.55 << -122.38 << 37.62);
    layer->dataProvider()->addFeatures(QgsFeatureList() << leg);
    test::TempDir dir;
    for (const QString& output :
         {QString("TEMPORARY_OUTPUT"), QString::fromStdString(dir.file("legs.gpkg"))}) {
        QgsProcessingContext context;
        QVariantMap parameters = tableChoices(*layer, output);
        // The table has no SRS of its own, and a line along the earth cannot be worked out until
        // its coordinates have one.
        parameters.insert("SRS", QgsCoordinateReferenceSystem("EPSG:4326"));
        parameters.insert("LINE_TYPE", 1);  // geodesic
        // 17 segments have 18 vertices. The cut ends one part and begins the other, so even a cut
        // that falls exactly on a vertex brings the count to 19, and a cut within a segment brings
        // it to 20.
        parameters.insert("MAX_SEGMENT", 500000);
        const AlgorithmRun run = runAlgorithm(parameters, context);
        ASSERT_TRUE(run.ok) << run.error.toStdString();
        if (output == "TEMPORARY_OUTPUT") {
            QgsVectorLayer* out = outputLayer(run, context);
            ASSERT_NE(out, nullptr);
            // A line cut in two needs a multi-part type, which is set for the whole layer.
            EXPECT_EQ(out->wkbType(), QgsWkbTypes::MultiLineString);
            continue;
        }
        GDALAllRegister();
        GDALDatasetUniquePtr ds(GDALDataset::Open(dir.file("legs.gpkg").c_str(), GDAL_OF_VECTOR));
        ASSERT_TRUE(ds);
        OGRFeatureUniquePtr f(ds->GetLayer(0)->GetNextFeature());
        ASSERT_TRUE(f);
        const OGRGeometry* g = f->GetGeometryRef();
        // Flattening removes any Z or M from the type, leaving the kind of geometry to compare.
        ASSERT_EQ(wkbFlatten(g->getGeometryType()), wkbMultiLineString);
        const auto* parts = g->toMultiLineString();
        ASSERT_EQ(parts->getNumGeometries(), 2);
        const OGRLineString* west = parts->getGeometryRef(0);
        // Exact equality is meant: the first vertex is the input coordinate itself, and the cut
        // lies on the meridian exactly, at 180 on one side and -180 on the other.
        EXPECT_EQ(west->getX(0), 139.78);
        EXPECT_EQ(west->getX(west->getNumPoints() - 1), 180.0);
        EXPECT_EQ(parts->getGeometryRef(1)->getX(0), -180.0);
        // About 8 200 km: at least 17 segments of 500 km.
        EXPECT_GE(west->getNumPoints() + parts->getGeometryRef(1)->getNumPoints(), 19);
    }
    QgsProcessingContext context;
    QVariantMap parameters = tableChoices(*layer, "TEMPORARY_OUTPUT");
    parameters.insert("SRS", QgsCoordinateReferenceSystem("EPSG:4326"));
    parameters.insert("LINE_TYPE", 3);  // rhumb
    const AlgorithmRun run = runAlgorithm(parameters, context);
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    QgsVectorLayer* out = outputLayer(run, context);
    ASSERT_NE(out, nullptr);
    // The length along the drawn line has its own field, apart from the planar Dist_2D.
    EXPECT_GE(out->fields().indexOf("Dist_Line"), 0);
}

TEST(RecordsToLines, WritesAGeoPackageAndAShapefileReadBackWithGdal) {
    ASSERT_TRUE(addProvider());
    auto layer = boresTable(4);
    test::TempDir dir;
    // Both formats must give the same fields in the same order, although one is a database and the
    // other a set of files with stricter limits on names.
    for (const char* name : {"lines.gpkg", "lines.shp"}) {
        QgsProcessingContext context;
        const AlgorithmRun run =
            runAlgorithm(tableChoices(*layer, QString::fromStdString(dir.file(name))), context);
        ASSERT_TRUE(run.ok) << name << ": " << run.error.toStdString();
        const Read read = readWithGdal(dir.file(name));
        EXPECT_EQ(read.fields, kTableFields) << name;
        ASSERT_EQ(read.rows.size(), 4u) << name;
        // Index 3 is bore 4, from (4, 8) to (7, 12), so the length is 5 and the start X is 4. The
        // last row is used so that a run that stopped early would show.
        EXPECT_EQ(read.rows[3][6], 5.0);  // Dist_2D
        EXPECT_EQ(read.rows[3][7], 4.0);  // From_X
        EXPECT_EQ(read.texts[3], "Bore 4");
    }
}

TEST(RecordsToLines, ABadRecordEndsTheRunNamingItOrIsLeftOut) {
    ASSERT_TRUE(addProvider());
    // The third of four bores has no X1, so there are good records on both sides of the bad one.
    auto layer = boresTable(4, 3);
    {
        QgsProcessingContext context;
        // By default one bad record fails the whole run. The message must name the field and value
        // at fault, and the parameter that would let the run go on.
        const AlgorithmRun run = runAlgorithm(tableChoices(*layer, "TEMPORARY_OUTPUT"), context);
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(run.error.contains("field \"X1\", value \"null\"")) << run.error.toStdString();
        EXPECT_TRUE(run.error.contains("SKIP_BAD")) << run.error.toStdString();
    }
    QgsProcessingContext context;
    QVariantMap parameters = tableChoices(*layer, "TEMPORARY_OUTPUT");
    parameters.insert("SKIP_BAD", true);
    const AlgorithmRun run = runAlgorithm(parameters, context);
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    // A record left out is still reported, now in the log of a run that succeeds.
    EXPECT_TRUE(run.log.contains("field \"X1\", value \"null\"")) << run.log.toStdString();
    EXPECT_EQ(outputLayer(run, context)->featureCount(), 3);
}

// Cancel at the first progress report: the run stops before its next record, and the output
// holds exactly the lines written before, each whole.
TEST(RecordsToLines, CancelStopsAtARecordBoundary) {
    ASSERT_TRUE(addProvider());
    // Far more rows than are written before the first progress report, so a run that ignored the
    // cancel would give 10000 lines and not 4096.
    auto layer = boresTable(10000);
    test::TempDir dir;
    for (const char* name : {"TEMPORARY_OUTPUT", "cut.gpkg", "cut.shp"}) {
        const bool file = std::string(name) != "TEMPORARY_OUTPUT";
        QgsProcessingContext context;
        QgsProcessingFeedback feedback;
        // The slot runs inside the emitting call, so the cancel is in force before the algorithm
        // goes on to another record. A report of 0 is passed over, as nothing need have been
        // written by then.
        QObject::connect(&feedback, &QgsFeedback::progressChanged, [&](double p) {
            if (p > 0) feedback.cancel();
        });
        const QString output = file ? QString::fromStdString(dir.file(name)) : name;
        const AlgorithmRun run = runAlgorithm(tableChoices(*layer, output), context, &feedback);
        // A cancelled run counts as a success: what was written is kept, and the log says that the
        // run was cut short.
        ASSERT_TRUE(run.ok) << name << ": " << run.error.toStdString();
        EXPECT_TRUE(run.log.contains("Canceled")) << run.log.toStdString();
        if (!file) {
            EXPECT_EQ(outputLayer(run, context)->featureCount(), 4096);
            continue;
        }
        const Read read = readWithGdal(dir.file(name));
        ASSERT_EQ(read.rows.size(), 4096u) << name;
        // From_X equals the bore's number, so 4096 in the last row shows that the lines up to
        // there were written in order and the last has its attributes.
        EXPECT_EQ(read.rows.back()[7], 4096.0) << name;  // the last one whole, in order
    }
}

}  // namespace
