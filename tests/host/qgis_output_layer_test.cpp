// The layer QGIS is given for a store's output: a PostGIS table the program wrote opens through
// QGIS's own PostgreSQL provider with the table, geometry column and key of its URI, and a
// GeoPackage's layer through OGR, both holding the lines written.
#include <gtest/gtest.h>
#include <qgsapplication.h>
#include <qgsdatasourceuri.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/qgis/output_layer.h"
#include "support/postgis_test.h"
#include "support/qgis_environment.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/value_table.h"

namespace {

using test::Args;
using test::operator+;

// The initialiser of this namespace-scope pointer registers the environment before main runs,
// early enough for gtest to set it up ahead of the first test. gtest owns the object from then on,
// so nothing here may delete it.
const auto* const kQgis = ::testing::AddGlobalTestEnvironment(new test::QgisEnvironment);

class QgisOutputLayer : public test::PostgisTest<QgisOutputLayer> {
public:
    static std::string serverRole() { return "qv_viewer"; }
    // The space obliges whoever builds a key=value connection string to quote the password; an
    // unquoted one would end at "Qv8".
    static std::string serverPassword() { return "Qv8 layers"; }
    static std::string serverDatabase() { return "quorvane_layers"; }
    static std::string serverSql() { return ""; }

protected:
    test::TempDir dir_;
};

TEST_F(QgisOutputLayer, APostgisTableOpensThroughQgisOwnProvider) {
    test::points(dir_);
    const std::string connection = server().connection(true);
    const auto r = test::runToOutput(
        test::kPoints + Args{"--format", "PostgreSQL", "--output-layer", "legs", "--quiet"},
        "PG:" + connection, dir_.path());
    ASSERT_EQ(r.status, 0) << r.describe();

    // The members stand in the order GDAL name, connection, table, geometry column, key column.
    // The expectations on the URI below look for the last three again.
    host::OutputLayerSource source{"PG:" + connection + "|layername=legs", connection, "legs",
                                   "shape", "fid"};
    const auto layer = host::qgis::outputLayer(source, "legs");
    ASSERT_TRUE(layer->isValid()) << layer->error().summary().toStdString();
    EXPECT_EQ(layer->providerType(), "postgres");
    EXPECT_EQ(layer->featureCount(), 3);
    EXPECT_EQ(layer->geometryType(), QgsWkbTypes::LineGeometry);
    const QgsDataSourceUri uri(layer->source());
    EXPECT_EQ(uri.table(), "legs");
    EXPECT_EQ(uri.geometryColumn(), "shape");
    EXPECT_EQ(uri.keyColumn(), "fid");
    EXPECT_EQ(uri.port().toInt(), server().port());

    // A schema-qualified name names its schema.
    server().sql("CREATE SCHEMA survey; CREATE TABLE survey.legs AS SELECT * FROM legs;");
    // Only the table changes, so the schema found below can come from nowhere else. CREATE TABLE
    // AS copies rows but no primary key, which means this layer has to open with fid as a plain
    // column.
    source.table = "survey.legs";
    const auto qualified = host::qgis::outputLayer(source, "legs");
    ASSERT_TRUE(qualified->isValid()) << qualified->error().summary().toStdString();
    EXPECT_EQ(QgsDataSourceUri(qualified->source()).schema(), "survey");
    EXPECT_EQ(qualified->featureCount(), 3);
}

TEST_F(QgisOutputLayer, AGeoPackageLayerOpensThroughOgr) {
    test::points(dir_);
    const auto r = test::runToOutput(
        test::kPoints + Args{"--format", "GPKG", "--output-layer", "legs", "--quiet"}, "out.gpkg",
        dir_.path());
    ASSERT_EQ(r.status, 0) << r.describe();
    // With the GDAL name alone, and no connection, table or columns, the layer comes from OGR; the
    // provider check below tells the two routes apart.
    const auto layer = host::qgis::outputLayer({dir_.file("out.gpkg") + "|layername=legs"}, "legs");
    ASSERT_TRUE(layer->isValid());
    EXPECT_EQ(layer->providerType(), "ogr");
    EXPECT_EQ(layer->featureCount(), 3);
}

}  // namespace
