// The program on tables of a PostgreSQL server with PostGIS that the suite starts for itself; the
// outputs are read back with plain GDAL. Every run is also checked for the role's password, which
// must never reach standard output, standard error or a saved map document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/postgis_server.h"
#include "support/postgis_test.h"
#include "support/run_program.h"
#include "support/shapefile_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::Not;

// Draws lines from PostGIS tables with the real program and compares the shapefiles it writes with
// the rows that were loaded. loadSql() turns kBores and kWells into SQL for the server, and the
// expectations read the same two arrays, so a changed row stays in step on both sides. A test
// joins source() or document() with a field list, starts the program through runTo() or run(), and
// hands the output to expectBores() or expectWells(). run() searches both output streams for the
// password, so a new test has to go through it to get that check.
const std::string kProgram = QUORVANE_BINARY_DIR "/bin/quorvane";
// A blank, a quote and a backslash: each must survive the connection string's quoting, and each
// piece is looked for in what the program shows.
const std::string kPassword = "Kx7qw zephyr'\\9";
// These are the parts made of letters and digits alone. Quoting or escaping may rewrite the blank,
// the quote or the backslash, so a search for the whole password could miss it in printed text,
// while these parts come through unchanged.
const std::vector<std::string> kPasswordPieces = {"Kx7qw", "zephyr"};
const std::string kRole = "qv_reader";

// The rows, by primary key: bores(id, name, x0, y0, z0, x1, y1, z1) and wells(gid, label, point,
// tx, ty). The keys are no row numbers, so that object ids are seen to be the keys.
struct Bore {
    int id;
    double x0, y0, z0, x1, y1, z1;
};
// Bore 3 moves by 30, 40 and -15, which gives 50 in the plane and about 52.2 in space. Bore 7 runs
// along y only, and bore 11 has no height difference, so both its distances are 100. Its fractions
// would be lost by a number format with too few digits.
const std::vector<Bore> kBores = {{3, 500000, 5700000, 10, 500030, 5700040, -5},
                                  {7, 500100, 5700100, 12, 500100, 5700130, -20},
                                  {11, 500200.5, 5700200.25, 0, 500260.5, 5700280.25, 0}};
struct Well {
    int gid;
    double x, y, tx, ty;
};
// The steps from point to target are 3 and 4, 6 and 8, 9 and 12, so the planar lengths are 5, 10
// and 15.
const std::vector<Well> kWells = {{5, 510000, 5710000, 510003, 5710004},
                                  {9, 510100, 5710100, 510106, 5710108},
                                  {12, 510200, 5710200, 510209, 5710212}};

std::string loadSql() {
    std::ostringstream sql;
    // Seventeen significant digits bring every double back unchanged. The stream's default of six
    // would write 5700200.25 as 5.7002e+06, and the server would hold another point than the one
    // the tests expect.
    sql.precision(17);
    sql << "CREATE TABLE bores (id integer PRIMARY KEY, name text, x0 double precision, y0 double "
           "precision, z0 double precision, x1 double precision, y1 double precision, z1 double "
           "precision);\n";
    for (const Bore& b : kBores) {
        sql << "INSERT INTO bores VALUES (" << b.id << ", 'bore " << b.id << "', " << b.x0 << ", "
            << b.y0 << ", " << b.z0 << ", " << b.x1 << ", " << b.y1 << ", " << b.z1 << ");\n";
    }
    sql << "CREATE TABLE wells (gid integer PRIMARY KEY, label text, tx double precision, ty "
           "double precision, geom geometry(Point, 25832));\n";
    for (const Well& w : kWells) {
        // ST_MakePoint gives a point without a coordinate system, which a column declared as
        // geometry(Point, 25832) rejects; ST_SetSRID supplies the matching number. The values
        // follow the column order of the table, so tx and ty come before the point.
        sql << "INSERT INTO wells VALUES (" << w.gid << ", 'well " << w.gid << "', " << w.tx << ", "
            << w.ty << ", ST_SetSRID(ST_MakePoint(" << w.x << ", " << w.y << "), 25832));\n";
    }
    return sql.str();
}

// Quotes the text for a map document. A quote or backslash gets a backslash in front, which the
// sources need because the password in them has a backslash of its own. Control characters are
// passed on as they are, so the text must hold none.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first piece of the password that `text` holds; empty when it holds none.
std::string passwordIn(const std::string& text) {
    for (const std::string& piece : kPasswordPieces) {
        if (text.find(piece) != std::string::npos) return piece;
    }
    return "";
}

// Sets an environment variable for the programs the test starts, and takes it away again.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    // The variable is removed at the end of the scope, not set back to a value it had before.
    // Programs started later in the test therefore run without it.
    ~ScopedEnv() { ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals or pointers to them.
    const char* name_;
};

const Args kBoreFields = {"--from-x", "x0", "--from-y", "y0", "--from-z", "z0",
                          "--to-x",   "x1", "--to-y",   "y1", "--to-z",   "z1"};
// The from end comes from the point geometry and the to end from two columns. There is no Z pair,
// which is why expectWells() checks the planar distance only.
const Args kWellFields = {"--from-x", "[Shape]", "--from-y", "[Shape]",
                          "--to-x",   "tx",      "--to-y",   "ty"};

// The class passes itself to its base template, which lets the base reach the static functions
// below for the role, the password, the database and the SQL to load. They are static because they
// must work without a test object.
class PostgisSource : public test::PostgisTest<PostgisSource> {
public:
    static std::string serverRole() { return kRole; }
    static std::string serverPassword() { return kPassword; }
    static std::string serverDatabase() { return "quorvane_wells"; }
    static std::string serverSql() { return loadSql(); }

protected:
    // "PG:…|layername=TABLE", with the password or without it.
    static std::string source(const std::string& table, bool withPassword = true) {
        return "PG:" + server().connection(withPassword) + "|layername=" + table;
    }

    // Runs the program in the test's folder and checks that nothing it printed holds the
    // password.
    test::ProgramResult run(const Args& args) {
        // The two checks are EXPECTs, so a leak fails the test but the result still reaches the
        // caller, whose own checks then run as well. An empty string from passwordIn() means that
        // no piece was found.
        test::ProgramResult result = test::runProgram(kProgram, args, dir_.path());
        EXPECT_EQ(passwordIn(result.out), "") << "the password on standard output:\n" << result.out;
        EXPECT_EQ(passwordIn(result.err), "") << "the password on standard error:\n" << result.err;
        return result;
    }

    // Puts the verb first and the output last, around the caller's arguments. The output is a name
    // within the test's folder and is passed on as a full path, so the same name can be given to
    // dir_.file() to read the result.
    test::ProgramResult runTo(const std::string& output, const Args& args) {
        Args all{"run"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--output", dir_.file(output)});
        return run(all);
    }

    // Wraps the given members into a document with one map, which is also its focus map, and
    // returns the path for --map. mapJson is the inside of an object, such as "tables" and
    // "layers" with their arrays, without braces around it or a comma at its end.
    std::string document(const std::string& name, const std::string& mapJson) {
        test::writeFile(dir_.file(name),
                        "{ \"focus_map\": \"Layers\", \"maps\": [ { \"name\": \"Layers\", " +
                            mapJson + " } ] }\n");
        return dir_.file(name);
    }

    // Compares the features with the bores of the given ids, position by position, so the order of
    // ids matters as well as the number. The size is asserted first because the loop indexes the
    // features by the positions of ids.
    static void expectBores(const test::LayerInfo& out, const std::vector<int>& ids) {
        ASSERT_EQ(out.features.size(), ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const test::FeatureInfo& f = out.features[i];
            // The result of the search is dereferenced at once, so each id passed in must be one
            // of kBores.
            const Bore& b = *std::find_if(kBores.begin(), kBores.end(),
                                          [&](const Bore& r) { return r.id == ids[i]; });
            SCOPED_TRACE("bore " + std::to_string(b.id));
            EXPECT_EQ(f.number("id"), b.id);
            EXPECT_EQ(f.text("name"), "bore " + std::to_string(b.id));
            // The geometry is compared as text, so both sides have to write numbers alike;
            // test::fmt gives the expected side its form.
            EXPECT_EQ(f.wkt, "LINESTRING (" + test::fmt(b.x0) + " " + test::fmt(b.y0) + "," +
                                 test::fmt(b.x1) + " " + test::fmt(b.y1) + ")");
            EXPECT_EQ(f.number("From_Z"), b.z0);
            EXPECT_EQ(f.number("To_Z"), b.z1);
            const double dx = b.x1 - b.x0, dy = b.y1 - b.y0, dz = b.z1 - b.z0;
            // The distances are worked out again from the loaded row instead of being listed. For
            // bore 7 that is 30 in the plane and the root of 900 + 1024, about 43.86, in space.
            EXPECT_NEAR(f.number("Dist_2D"), std::hypot(dx, dy), 1e-6);
            EXPECT_NEAR(f.number("Dist_3D"), std::sqrt(dx * dx + dy * dy + dz * dz), 1e-6);
        }
    }

    // Works like expectBores() for the point layer: gids are in output order, and each must be one
    // of kWells. The start of the line is compared with the point's own coordinates, which are in
    // no attribute column.
    static void expectWells(const test::LayerInfo& out, const std::vector<int>& gids) {
        ASSERT_EQ(out.features.size(), gids.size());
        for (std::size_t i = 0; i < gids.size(); ++i) {
            const test::FeatureInfo& f = out.features[i];
            const Well& w = *std::find_if(kWells.begin(), kWells.end(),
                                          [&](const Well& r) { return r.gid == gids[i]; });
            SCOPED_TRACE("well " + std::to_string(w.gid));
            EXPECT_EQ(f.number("gid"), w.gid);
            EXPECT_EQ(f.wkt, "LINESTRING (" + test::fmt(w.x) + " " + test::fmt(w.y) + "," +
                                 test::fmt(w.tx) + " " + test::fmt(w.ty) + ")");
            EXPECT_NEAR(f.number("Dist_2D"), std::hypot(w.tx - w.x, w.ty - w.y), 1e-6);
        }
    }

    test::TempDir dir_;
};

TEST_F(PostgisSource, ATableWithFromAndToColumnsFromTheCommandLineAndFromADocument) {
    const std::string doc =
        document("bores.json", "\"tables\": [ { \"name\": \"Bores\", \"source\": " +
                                   jsonString(source("bores")) + " } ], \"layers\": []");
    const struct {
        const char* how;
        Args map;
    } ways[] = {{"--table", {"--table", source("bores")}}, {"--map", {"--map", doc}}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Skipping the two dashes turns the option into a file name, table.shp or map.shp, so the
        // second way cannot meet the output of the first.
        const std::string output = std::string(way.how + 2) + ".shp";
        Args args = way.map;
        args.insert(args.end(), kBoreFields.begin(), kBoreFields.end());
        const test::ProgramResult r = runTo(output, args);
        ASSERT_EQ(r.status, 0) << r.describe();
        expectBores(test::readShapefile(dir_.file(output)), {3, 7, 11});
    }
}

TEST_F(PostgisSource, APointLayerFromItsShapeToAFieldPairWithTheLayersCoordinateSystem) {
    Args args{"--layer", source("wells")};
    args.insert(args.end(), kWellFields.begin(), kWellFields.end());
    const test::ProgramResult r = runTo("wells.shp", args);
    ASSERT_EQ(r.status, 0) << r.describe();
    const test::LayerInfo out = test::readShapefile(dir_.file("wells.shp"));
    expectWells(out, {5, 9, 12});
    ASSERT_TRUE(out.hasPrj);
    OGRSpatialReference srs;
    ASSERT_EQ(srs.importFromWkt(out.srsWkt.c_str()), OGRERR_NONE) << out.srsWkt;
    // The WKT of a .prj usually carries no EPSG code, so GDAL is asked to recognise the system.
    // Its return value is not needed: when nothing is recognised the authority code stays null,
    // and the next assertion stops before the string comparison.
    srs.AutoIdentifyEPSG();
    ASSERT_NE(srs.GetAuthorityCode(nullptr), nullptr) << out.srsWkt;
    EXPECT_STREQ(srs.GetAuthorityCode(nullptr), "25832") << out.srsWkt;
}

TEST_F(PostgisSource, ASelectionNamesPrimaryKeysAndSelectedRecordsWritesOnlyThose) {
    // The selection names bores 11 and 3 in that order, while the output is expected as 3, 11: a
    // selection picks records but does not order them. Taken as row numbers, 11 and 9 would lie
    // beyond the three rows of each table.
    const std::string doc =
        document("selected.json", "\"tables\": [ { \"source\": " + jsonString(source("bores")) +
                                      ", \"selection\": [11, 3] } ], \"layers\": [ { \"source\": " +
                                      jsonString(source("wells")) + ", \"selection\": [9] } ]");
    const struct {
        const char* input;
        const Args& fields;
        std::vector<int> keys;
    } cases[] = {{"bores : Table", kBoreFields, {3, 11}}, {"wells", kWellFields, {9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The first five characters give bores.shp and wells.shp, which also drops the " : Table"
        // of the first entry text.
        const std::string output = std::string(c.input).substr(0, 5) + ".shp";
        Args args{"--map", doc, "--input", c.input, "--records", "selected"};
        args.insert(args.end(), c.fields.begin(), c.fields.end());
        const test::ProgramResult r = runTo(output, args);
        ASSERT_EQ(r.status, 0) << r.describe();
        const test::LayerInfo out = test::readShapefile(dir_.file(output));
        // The lists are compared by content to tell which kind of record the case reads.
        if (c.fields == kBoreFields)
            expectBores(out, c.keys);
        else
            expectWells(out, c.keys);
    }
}

TEST_F(PostgisSource, TheServerRunsTheDefinitionQuery) {
    // A query no other statement of the suite holds, so that its line in the log is this run's.
    const std::string query = "tx > 510050 AND label <> 'no such well'";
    const std::string doc = document(
        "query.json", "\"tables\": [], \"layers\": [ { \"source\": " + jsonString(source("wells")) +
                          ", \"definition_query\": " + jsonString(query) + " } ]");
    Args args{"--map", doc};
    args.insert(args.end(), kWellFields.begin(), kWellFields.end());
    const test::ProgramResult r = runTo("query.shp", args);
    ASSERT_EQ(r.status, 0) << r.describe();
    // The targets' tx values are 510003, 510106 and 510209, so the bound of 510050 drops well 5.
    // The label condition holds for every row and is there for its text.
    expectWells(test::readShapefile(dir_.file("query.shp")), {9, 12});

    bool ranOnServer = false;
    // The right wells alone would not show who filtered them, as the program could have read all
    // rows and dropped some. One log line must hold both the table and the unchanged query text,
    // so that two separate statements cannot satisfy the check together.
    for (const std::string& line : test::linesOf(server().log())) {
        if (line.find("FROM \"wells\"") != std::string::npos &&
            line.find("WHERE " + query) != std::string::npos)
            ranOnServer = true;
    }
    EXPECT_TRUE(ranOnServer) << "no statement of the server's log reads wells WHERE " << query
                             << ":\n"
                             << server().log();
}

TEST_F(PostgisSource, AWrongPasswordOrAMissingTableIsBadUsageThatSaysWhy) {
    std::string wrong = server().connection(false);
    // The wrong password goes in front of " host=", a place inside the connection string. It
    // contains one of the pieces run() looks for, so a leak of this password is caught too, not
    // only one of the role's real password.
    wrong.insert(wrong.find(" host="), " password='zephyr wrong'");
    const std::string badDoc =
        document("wrong.json", "\"tables\": [], \"layers\": [ { \"name\": \"Wells\", \"source\": " +
                                   jsonString("PG:" + wrong + "|layername=wells") + " } ]");
    // Without a name, a layer is named after its source, which the password must not be in.
    const std::string unnamedDoc = document(
        "unnamed.json",
        "\"tables\": [], \"layers\": [ { \"source\": " + jsonString("PG:" + wrong) + " } ]");
    // The server refuses it only when the run reads; the error report names the dataset.
    const std::string badQueryDoc =
        document("bad_query.json",
                 "\"tables\": [], \"layers\": [ { \"source\": " + jsonString(source("wells")) +
                     ", \"definition_query\": \"nope > 1\" } ]");
    const struct {
        const char* what;
        Args map;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"wrong password on the command line",
         {"--table", "PG:" + wrong + "|layername=bores"},
         2,
         {"--table PG:" + server().connection(false) +
              "|layername=bores: the source cannot be "
              "opened",
          "password authentication failed for user \"" + kRole + "\""}},
        {"wrong password in a document",
         {"--map", badDoc},
         2,
         {"\"Wells\": cannot open PG:", "password authentication failed for user \"" + kRole + "\"",
          "not valid: \"Wells\""}},
        {"missing table",
         {"--table", source("no_such_table")},
         2,
         {"the dataset holds no layer named \"no_such_table\""}},
        {"an unnamed layer with a wrong password",
         {"--map", unnamedDoc},
         2,
         {"\"PG:dbname=quorvane_wells user=" + kRole + " host=127.0.0\": cannot open PG:",
          "password authentication failed"}},
        {"a definition query the server refuses",
         {"--map", badQueryDoc, "--input", "wells"},
         1,
         {"column \"nope\" does not exist",
          "(driver PostgreSQL, dataset PG:" + server().connection(false) + ", layer wells)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Args args = c.map;
        // Only the arguments of the refused query end in "wells", so that case alone gets the well
        // fields. The others fail while a source is opened, before the choice of fields counts.
        const Args& fields = c.map.back() == "wells" ? kWellFields : kBoreFields;
        args.insert(args.end(), fields.begin(), fields.end());
        const test::ProgramResult r = runTo(std::string("failed.shp"), args);
        EXPECT_EQ(r.status, c.status) << r.describe();
        // Each fragment is looked for on its own, so their order in the message is free.
        for (const std::string& text : c.said) EXPECT_THAT(r.err, HasSubstr(text));
        // Refused before the run, nothing is written.
        if (c.status == 2) {
            EXPECT_FALSE(fs::exists(dir_.file("failed.shp")));
        }
    }
}

TEST_F(PostgisSource, ASavedDocumentKeepsTheSourceWithoutThePasswordWhichComesFromElsewhere) {
    const std::string saved = dir_.file("saved.json");
    Args args{"--table", source("bores"), "--save-map", saved};
    args.insert(args.end(), kBoreFields.begin(), kBoreFields.end());
    const test::ProgramResult first = runTo("first.shp", args);
    ASSERT_EQ(first.status, 0) << first.describe();
    const std::string text = readText(saved);
    EXPECT_EQ(passwordIn(text), "") << text;
    // The saved source must equal the given one with just the password taken out, with the other
    // parts and their order unchanged.
    EXPECT_THAT(text, HasSubstr("\"source\": " + jsonString(source("bores", false))));

    // Read again, the document needs the password from the environment.
    Args again{"--map", saved};
    again.insert(again.end(), kBoreFields.begin(), kBoreFields.end());
    {
        // Pointing libpq at a password file that does not exist keeps a file in the user's home
        // folder from supplying the password and letting the run succeed.
        const ScopedEnv nowhere("PGPASSFILE", dir_.file("no-pgpass"));
        const test::ProgramResult without = runTo("without.shp", again);
        // A table that is not valid fails the tool (exit 1), as it always has.
        EXPECT_EQ(without.status, 1) << without.describe();
        EXPECT_THAT(without.err, HasSubstr("no password supplied"));
    }
    // A line of a password file reads host:port:database:user:password, and the star stands for
    // any database.
    std::string pgpassLine = "127.0.0.1:" + std::to_string(server().port()) + ":*:" + kRole + ":";
    // Colons separate the fields and a backslash escapes, so either one inside the password needs
    // a backslash in front.
    for (char c : kPassword)
        pgpassLine += (c == ':' || c == '\\') ? std::string{'\\', c} : std::string{c};
    test::writeFile(dir_.file("pgpass"), pgpassLine + "\n");
    // On Unix, libpq ignores a password file that the group or others can access, so without this
    // mode the run would fail for want of a password.
    ASSERT_EQ(::chmod(dir_.file("pgpass").c_str(), 0600), 0);
    const struct {
        const char* from;
        const char* name;
        std::string value;
    } givers[] = {{"PGPASSWORD", "PGPASSWORD", kPassword},
                  {"a password file", "PGPASSFILE", dir_.file("pgpass")}};
    for (const auto& giver : givers) {
        SCOPED_TRACE(giver.from);
        const ScopedEnv password(giver.name, giver.value);
        const std::string output = std::string(giver.name) + ".shp";
        Args resaved = again;
        resaved.insert(resaved.end(), {"--save-map", dir_.file(std::string(giver.name) + ".json")});
        const test::ProgramResult r = runTo(output, resaved);
        ASSERT_EQ(r.status, 0) << r.describe();
        expectBores(test::readShapefile(dir_.file(output)), {3, 7, 11});
        // The documents are compared as whole texts, so a password taken from the environment must
        // not find its way into the new one, and a save after a load must change nothing.
        EXPECT_EQ(readText(dir_.file(std::string(giver.name) + ".json")), text)
            << "saved again, the document is the same";
    }
}

TEST_F(PostgisSource, TheInputListingShowsNoPassword) {
    const test::ProgramResult listed =
        run({"inputs", "--table", source("bores"), "--layer", source("wells")});
    ASSERT_EQ(listed.status, 0) << listed.describe();
    // The helper returns the first line it misses, so nullopt means that both entries were listed
    // in this order.
    EXPECT_EQ(test::missingLineInOrder(listed.out, {"bores : Table", "wells : Shapefile"}),
              std::nullopt)
        << listed.out;
}

// GDAL's debug lines name the source with the password masked only up to its first blank.
TEST_F(PostgisSource, GdalsDebugLinesShowNoPartOfThePassword) {
    // With this setting GDAL writes debug lines to standard error, where run() searches for both
    // pieces. The second piece stands after the password's blank, just where the masking described
    // above ends.
    const ScopedEnv debug("CPL_DEBUG", "ON");
    Args args{"--table", source("bores")};
    args.insert(args.end(), kBoreFields.begin(), kBoreFields.end());
    const test::ProgramResult r = runTo("debug.shp", args);
    ASSERT_EQ(r.status, 0) << r.describe();
    // Shows that debug lines were really printed; without them the search for the password would
    // pass on nothing.
    EXPECT_THAT(r.err, HasSubstr("GDALOpen(PG:dbname=quorvane_wells user=" + kRole)) << r.err;
}

}  // namespace
