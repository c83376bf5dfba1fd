// Lines into a PostGIS table of the suite's own server (--format PostgreSQL): the table of values
// read back with plain GDAL, an existing table replaced only after a Yes, a table the map reads
// refused, 100 000 lines counted by ogrinfo, and the password in none of what the program shows.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/postgis_test.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/value_table.h"

namespace {

using test::Args;
using test::operator+;

const std::string kPassword = "Qv8lines harbour'\\4";
const std::vector<std::string> kPasswordPieces = {"Qv8lines", "harbour"};

class PostgisOutput : public test::PostgisTest<PostgisOutput> {
public:
    static std::string serverRole() { return "qv_writer"; }
    static std::string serverPassword() { return kPassword; }
    static std::string serverDatabase() { return "quorvane_lines"; }
    static std::string serverSql() { return ""; }

protected:
    static std::string connection(bool withPassword = true) {
        return "PG:" + server().connection(withPassword);
    }

    // Runs the program in the test's folder into table `table`, and checks that nothing it
    // printed holds the password.
    test::ProgramResult run(const Args& choices, const std::string& table) {
        const auto r = test::runToOutput(
            choices + Args{"--format", "PostgreSQL", "--output-layer", table, "--quiet"},
            connection(), dir_.path());
        for (const std::string& piece : kPasswordPieces) {
            EXPECT_EQ(r.out.find(piece), std::string::npos) << "the password on standard output";
            EXPECT_EQ(r.err.find(piece), std::string::npos) << "the password on standard error";
        }
        return r;
    }

    test::TempDir dir_;
};

TEST_F(PostgisOutput, HoldsEveryValueAsTheInputHasIt) {
    test::points(dir_);
    const auto r = run(test::kPoints, "legs");
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find(connection(false) + " (layer legs): 3 lines"), std::string::npos) << r.out;

    const test::Layer input = test::readLayer(dir_.file("pts.gpkg"), "pts", {});
    const test::Layer output = test::readLayer(connection(), "legs", input.types);
    ASSERT_EQ(output.records.size(), input.records.size());
    for (const auto& [k, in] : input.records) {
        SCOPED_TRACE("record k=" + k);
        const test::Record& out = output.records.at(k);
        for (const auto& [name, value] : in) {
            ASSERT_EQ(out.count(name), 1u) << "no field " << name;
            EXPECT_EQ(out.at(name), value) << "field " << name;
        }
    }
    EXPECT_EQ(output.lines.at("1"),
              (std::vector<double>{123.12345678901235, -45.000000000000014, 3, 4}));
    EXPECT_EQ(output.types.at("big"), OFTInteger64);
    EXPECT_EQ(output.types.at("d"), OFTDate);
    EXPECT_EQ(output.types.at("dt"), OFTDateTime);
    EXPECT_EQ(output.subtypes.at("b"), OFSTBoolean);
}

// An existing table is replaced only after a Yes; a table the map reads is refused whatever the
// answer; a table needs its name.
TEST_F(PostgisOutput, ReplacesATableOnlyAfterAYesAndNeverOneTheMapReads) {
    test::points(dir_);
    ASSERT_EQ(run(test::kPoints, "twice").status, 0);
    auto r = run(test::kPoints, "twice");
    EXPECT_EQ(r.status, 3) << r.describe();
    EXPECT_NE(r.err.find("A layer with this name already exists.  Replace it?"), std::string::npos)
        << r.err;
    r = run(test::kPoints + Args{"--delete-existing"}, "legs");
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.err.find("deleted layer legs of " + connection(false)), std::string::npos) << r.err;

    server().sql(
        "CREATE TABLE wells (gid integer PRIMARY KEY, tx float8, ty float8, "
        "geom geometry(Point, 4326)); INSERT INTO wells VALUES (1, 3, 4, 'SRID=4326;POINT(1 2)');");
    r = run({"--layer", connection() + "|layername=wells", "--from-x", "[Shape]", "--from-y",
             "[Shape]", "--to-x", "tx", "--to-y", "ty", "--delete-existing"},
            "public.wells");
    EXPECT_EQ(r.status, 2) << r.describe();
    EXPECT_NE(r.err.find("the map reads a table of that name from a database"), std::string::npos)
        << r.err;

    r = test::runToOutput(test::kPoints + Args{"--format", "PostgreSQL"}, connection(),
                          dir_.path());
    EXPECT_EQ(r.status, 2) << r.describe();
    EXPECT_NE(r.err.find("name the table with --output-layer"), std::string::npos) << r.err;
}

TEST_F(PostgisOutput, AHundredThousandLinesReadBackWithOgrinfo) {
    std::string rows = "SX,SY,EX,EY\n";
    for (int i = 0; i < 100000; ++i) {
        rows += std::to_string(i) + ",1," + std::to_string(i) + ".5,2\n";
    }
    test::writeFile(dir_.file("in.csv"), rows);
    const auto r = run({"--table", "in.csv", "--srs", "EPSG:4326", "--from-x", "SX", "--from-y",
                        "SY", "--to-x", "EX", "--to-y", "EY"},
                       "many");
    ASSERT_EQ(r.status, 0) << r.describe();
    const auto info = test::runProgram("/usr/bin/ogrinfo", {"-ro", "-so", connection(), "many"});
    ASSERT_EQ(info.status, 0) << info.describe();
    EXPECT_NE(info.out.find("Feature Count: 100000"), std::string::npos) << info.out;
}

}  // namespace
