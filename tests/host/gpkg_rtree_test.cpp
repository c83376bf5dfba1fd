// The packed spatial index of a GeoPackage layer against SQLite's own R*Tree fed the same
// records: the same boxes to the last bit, the same answers to every query, a tree SQLite's
// checker passes, and triggers that keep it in step with edits GDAL makes afterwards.
#include "host/ogr_output/gpkg_rtree.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Box = std::tuple<std::int64_t, double, double, double, double>;

// The file read from outside GDAL and our code.
class Sqlite {
public:
    // The file must already exist: without SQLITE_OPEN_CREATE a wrong path fails the expectation
    // instead of leaving a new, empty database to be queried.
    explicit Sqlite(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~Sqlite() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // Returns every value as the text SQLite makes of it, so a REAL of -3 reads "-3.0" and a NULL
    // becomes the word "NULL". Two trees are then compared by comparing strings.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_);
        std::vector<std::vector<std::string>> result;
        // A statement that failed to prepare leaves `s` null, so the loop is skipped and the
        // result is empty.
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* text = sqlite3_column_text(s, i);
                // The text belongs to the statement and lasts only until the next step, hence the
                // copy into a string.
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(s);
        return result;
    }
    // The first column of the first row, or "none" when the query gives no rows, so a missing
    // answer shows up in the failed comparison.
    std::string one(const std::string& sql) {
        const auto r = rows(sql);
        return r.empty() || r[0].empty() ? "none" : r[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};

// The dataset owns the layer: `layer` must not be used once `dataset` is reset.
struct Layer {
    GDALDatasetUniquePtr dataset;
    OGRLayer* layer;
};

Layer newLayer(const std::string& path) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    Layer l{GDALDatasetUniquePtr(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr)),
            nullptr};
    // With SPATIAL_INDEX=NO GDAL makes no R*Tree of its own, which leaves the name
    // rtree_lines_Shape free for the index under test. That name is built from the layer name and
    // GEOMETRY_NAME, so the queries below depend on both.
    const char* options[] = {"GEOMETRY_NAME=Shape", "FID=fid", "SPATIAL_INDEX=NO", nullptr};
    l.layer = l.dataset->CreateLayer("lines", nullptr, wkbLineString, const_cast<char**>(options));
    l.layer->SyncToDisk();  // the table is made now, not in the first transaction
    return l;
}

// Lines of every magnitude users bring: Web Mercator metres, UTM, degrees, and points.
OGRLineString lineAt(std::mt19937_64& random, std::size_t i) {
    static const double scales[] = {2.0e7, 5.0e5, 180.0, 1.0};
    const double scale = scales[i % 4];
    // The far end lies within a hundredth of the scale from the start: for i = 1 the start is
    // within 500000 of zero and each step within 5000.
    std::uniform_real_distribution<double> at(-scale, scale), step(-scale / 100, scale / 100);
    OGRLineString line;
    const double x = at(random), y = at(random);
    line.addPoint(x, y);
    // Equal ends give a box of no width or height. As 7 and 4 share no factor, such lines fall on
    // all four scales: i = 0, 7, 14 and 21 take scales 0, 3, 2 and 1.
    if (i % 7 == 0)
        line.addPoint(x, y);  // equal ends
    else
        line.addPoint(x + step(random), y + step(random));
    return line;
}

// Writes `n` lines in transactions of `group`, one transaction left uncommitted, indexes the
// committed ones with `chunk` entries packed at a time, and the reference tree beside them.
void writeIndexed(const std::string& path, std::size_t n, std::size_t group, std::size_t chunk) {
    Layer l = newLayer(path);
    host::gdal::GpkgRtree index(*l.dataset, *l.layer, chunk);
    // Seeded with the size, so a given `n` writes the same lines on every run.
    std::mt19937_64 random(n);
    // These mirror what the index should hold: a box waits in `pending` until its transaction
    // commits, and only `committed` reaches the reference tree.
    std::vector<Box> committed, pending;
    const auto commit = [&] {
        ASSERT_EQ(l.dataset->CommitTransaction(), OGRERR_NONE);
        // The index is told only after GDAL has committed, so its boxes never get ahead of the
        // records in the table.
        index.committed();
        committed.insert(committed.end(), pending.begin(), pending.end());
        pending.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i % group == 0) {
            ASSERT_EQ(l.dataset->StartTransaction(), OGRERR_NONE);
        }
        OGRFeature feature(l.layer->GetLayerDefn());
        // SetGeometry copies the line, so the temporary need only live to the end of this
        // statement; the cast to a reference is what allows its address to be taken.
        feature.SetGeometry(&static_cast<const OGRGeometry&>(lineAt(random, i)));
        ASSERT_EQ(l.layer->CreateFeature(&feature), OGRERR_NONE);
        // The FID is known only once CreateFeature has assigned it, so the box is added
        // afterwards.
        index.add(feature.GetFID(), feature.GetGeometryRef());
        OGREnvelope e;
        feature.GetGeometryRef()->getEnvelope(&e);
        pending.emplace_back(feature.GetFID(), e.MinX, e.MaxX, e.MinY, e.MaxY);
        if (i % group == group - 1) {
            commit();
        }
    }
    // Commits the last, partly filled group: with n = 52 and groups of 100 the loop itself never
    // commits. With n = 0 no transaction was opened and none is closed.
    if (n % group != 0) commit();
    // A transaction that fails: its records are gone, and so are their boxes.
    ASSERT_EQ(l.dataset->StartTransaction(), OGRERR_NONE);
    OGRFeature lost(l.layer->GetLayerDefn());
    OGRLineString line;
    // Far outside the other lines, which stay within about 2.02e7, so a box kept by mistake would
    // stand out as an extra row and as wider bounds.
    line.addPoint(1e9, 1e9);
    line.addPoint(2e9, 2e9);
    lost.SetGeometry(&line);
    ASSERT_EQ(l.layer->CreateFeature(&lost), OGRERR_NONE);
    index.add(lost.GetFID(), lost.GetGeometryRef());
    ASSERT_EQ(l.dataset->RollbackTransaction(), OGRERR_NONE);
    index.dropUncommitted();
    ASSERT_EQ(index.build(), std::nullopt);
    // Closes the file in GDAL before SQLite opens it, so the two never hold it at once and all of
    // GDAL's writes are in it.
    l.dataset.reset();

    // SQLite's own tree of the same boxes, inserted one at a time.
    Sqlite db(path);
    // An rtree table keeps coordinates as 32-bit floats, rounding minimums down and maximums up.
    // The packed index has to round the same way for the rows to match.
    db.exec("CREATE VIRTUAL TABLE reference USING rtree(id, minx, maxx, miny, maxy)");
    db.exec("BEGIN");
    for (const auto& [fid, minX, maxX, minY, maxY] : committed) {
        char sql[256];
        // Seventeen significant digits carry a double through text unchanged, so SQLite rounds the
        // very values the index was given.
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO reference VALUES (%lld, %.17g, %.17g, %.17g, %.17g)",
                      static_cast<long long>(fid), minX, maxX, minY, maxY);
        db.exec(sql);
    }
    db.exec("COMMIT");
}

// The parameters are the number of lines and the chunk size.
class PackedIndex : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

// Sizes around the node's 51 entries and a tree's levels; a chunk smaller than the layer packs
// several sets of leaves under one root.
INSTANTIATE_TEST_SUITE_P(Sizes, PackedIndex,
                         ::testing::Values(std::make_tuple(0, 1 << 20), std::make_tuple(1, 1 << 20),
                                           std::make_tuple(51, 1 << 20),
                                           std::make_tuple(52, 1 << 20),
                                           std::make_tuple(2602, 1 << 20),
                                           std::make_tuple(20000, 3000)));

TEST_P(PackedIndex, HoldsWhatSqlitesOwnTreeHolds) {
    const auto [n, chunk] = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("lines.gpkg");
    writeIndexed(path, n, 100, chunk);
    Sqlite db(path);
    EXPECT_EQ(db.one("SELECT rtreecheck('rtree_lines_Shape')"), "ok");
    EXPECT_EQ(db.one("SELECT rtreecheck('reference')"), "ok");
    EXPECT_EQ(db.rows("SELECT * FROM rtree_lines_Shape ORDER BY id"),
              db.rows("SELECT * FROM reference ORDER BY id"));
    // The _rowid shadow table holds one row per entry, so its count shows that none is lost or
    // doubled, also for the empty layer.
    EXPECT_EQ(db.one("SELECT count(*) FROM rtree_lines_Shape_rowid"), std::to_string(n));
    std::mt19937_64 random(7);
    for (const double scale : {2.0e7, 5.0e5, 180.0, 1.0}) {
        std::uniform_real_distribution<double> at(-scale, scale);
        for (int q = 0; q < 20; ++q) {
            // Each window is a tenth of the scale on a side, and a box matches when it overlaps
            // the window, touching edges included. The trees may visit entries in different
            // orders, so the ids are sorted before comparing.
            const double x = at(random), y = at(random), w = scale / 10;
            char where[256];
            std::snprintf(
                where, sizeof where,
                " WHERE maxx >= %.17g AND minx <= %.17g AND maxy >= %.17g AND miny <= %.17g "
                "ORDER BY id",
                x, x + w, y, y + w);
            EXPECT_EQ(db.rows(std::string("SELECT id FROM rtree_lines_Shape") + where),
                      db.rows(std::string("SELECT id FROM reference") + where));
        }
    }
    EXPECT_EQ(db.rows("SELECT table_name, column_name, extension_name, scope FROM gpkg_extensions "
                      "WHERE extension_name = 'gpkg_rtree_index'"),
              (std::vector<std::vector<std::string>>{
                  {"lines", "Shape", "gpkg_rtree_index", "write-only"}}));
}

// GDAL takes the index as the layer's own, and its later edits keep it in step.
TEST(PackedIndexEdits, GdalUsesItAndItsTriggersFollowEdits) {
    test::TempDir dir;
    const std::string path = dir.file("lines.gpkg");
    // Three full transactions leave FIDs 1 to 300, which the edits below rely on.
    writeIndexed(path, 300, 100, 1 << 20);
    {
        GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(ds);
        OGRLayer* layer = ds->GetLayerByName("lines");
        OGRLayer* has =
            ds->ExecuteSQL("SELECT HasSpatialIndex('lines', 'Shape')", nullptr, nullptr);
        ASSERT_TRUE(has);
        std::unique_ptr<OGRFeature> answer(has->GetNextFeature());
        EXPECT_EQ(answer->GetFieldAsInteger(0), 1);
        ds->ReleaseResultSet(has);

        // One insert, one geometry change and one delete, so each kind of edit has to reach the
        // index through the triggers.
        OGRFeature added(layer->GetLayerDefn());
        OGRLineString line;
        line.addPoint(10, 20);
        line.addPoint(30, 40);
        added.SetGeometry(&line);
        ASSERT_EQ(layer->CreateFeature(&added), OGRERR_NONE);
        std::unique_ptr<OGRFeature> moved(layer->GetFeature(5));
        OGRLineString elsewhere;
        elsewhere.addPoint(-3, -4);
        elsewhere.addPoint(-1, -2);
        moved->SetGeometry(&elsewhere);
        ASSERT_EQ(layer->SetFeature(moved.get()), OGRERR_NONE);
        ASSERT_EQ(layer->DeleteFeature(6), OGRERR_NONE);
        // Half a unit wider on every side than the moved line's box, -3 to -1 by -4 to -2.
        layer->SetSpatialFilterRect(-3.5, -4.5, -0.5, -1.5);
        std::set<GIntBig> found;
        for (auto& f : *layer) found.insert(f->GetFID());
        // Other lines may cross this small window too, so the test asks only that 5 is among those
        // found.
        EXPECT_TRUE(found.count(5)) << "the moved line is found where it now is";
    }
    Sqlite db(path);
    EXPECT_EQ(db.one("SELECT rtreecheck('rtree_lines_Shape')"), "ok");
    // Row 6 is gone with its feature, and 301 is the added line. Small whole numbers are exact in
    // 32-bit floats, so no rounding shows in the expected text.
    EXPECT_EQ(db.rows("SELECT * FROM rtree_lines_Shape WHERE id IN (5, 6, 301)"),
              (std::vector<std::vector<std::string>>{{"5", "-3.0", "-1.0", "-4.0", "-2.0"},
                                                     {"301", "10.0", "30.0", "20.0", "40.0"}}));
}

}  // namespace
