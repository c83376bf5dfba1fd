// The run's opt-in options, through the program run as a subprocess over a CSV table; outputs are
// read back with plain GDAL and from the files' own bytes. Without an option the output is what a
// run always wrote.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A table of lines with Z at both ends.
void writeLinesZ(const test::TempDir& dir) {
    test::writeFile(dir.file("t.csv"),
                    "ID,X1,Y1,Z1,X2,Y2,Z2\n"
                    "1,0,0,10,3,4,22\n"
                    "2,100.5,-20.25,-3.5,90,-10,0\n");
}

Args tableArgs(const std::string& output) {
    return {"run", "--table",   "t.csv", "--input",  "t",   "--from-x",
            "X1",  "--from-y",  "Y1",    "--to-x",   "X2",  "--to-y",
            "Y2",  "--records", "all",   "--output", output};
}

Args withZ(Args args) {
    args.insert(args.end(), {"--from-z", "Z1", "--to-z", "Z2"});
    return args;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t shpShapeType(const std::string& shp) {
    const std::string b = bytesOf(shp);
    std::int32_t type = -1;
    if (b.size() >= 36) std::memcpy(&type, b.data() + 32, 4);  // little-endian on disk and here
    return type;
}

GDALDatasetUniquePtr openVector(const std::string& path) {
    GDALAllRegister();
    return GDALDatasetUniquePtr(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

struct LineRead {
    std::vector<double> x, y, z;
    double dist2d, dist3d;
};

std::vector<LineRead> readLines(const std::string& shp, OGRwkbGeometryType* layerType) {
    std::vector<LineRead> lines;
    auto ds = openVector(shp);
    if (!ds) return lines;
    OGRLayer* layer = ds->GetLayer(0);
    *layerType = layer->GetGeomType();
    for (auto& f : *layer) {
        LineRead line{};
        const OGRLineString* g = f->GetGeometryRef()->toLineString();
        for (int i = 0; i < g->getNumPoints(); ++i) {
            line.x.push_back(g->getX(i));
            line.y.push_back(g->getY(i));
            line.z.push_back(g->Is3D() ? g->getZ(i) : NAN);
        }
        line.dist2d = f->GetFieldAsDouble("Dist_2D");
        line.dist3d = f->GetFieldAsDouble("Dist_3D");
        lines.push_back(line);
    }
    return lines;
}

TEST(LineZ, WritesPolyLineZWithTheEndsZAndTheSameFields) {
    test::TempDir dir;
    writeLinesZ(dir);
    Args lineZ = withZ(tableArgs("z.shp"));
    lineZ.push_back("--line-z");
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", lineZ, dir.path());
    ASSERT_EQ(run.status, 0) << run.describe();
    const auto flat = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane",
                                       withZ(tableArgs("flat.shp")), dir.path());
    ASSERT_EQ(flat.status, 0) << flat.describe();

    EXPECT_EQ(shpShapeType(dir.file("z.shp")), 13);
    EXPECT_EQ(shpShapeType(dir.file("flat.shp")), 3);
    OGRwkbGeometryType zType = wkbUnknown, flatType = wkbUnknown;
    const auto z = readLines(dir.file("z.shp"), &zType);
    const auto f = readLines(dir.file("flat.shp"), &flatType);
    EXPECT_EQ(zType, wkbLineString25D);
    EXPECT_EQ(flatType, wkbLineString);
    ASSERT_EQ(z.size(), 2u);
    ASSERT_EQ(f.size(), 2u);
    const double ends[2][2] = {{10, 22}, {-3.5, 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(z[i].x, f[i].x);
        EXPECT_EQ(z[i].y, f[i].y);
        ASSERT_EQ(z[i].z.size(), 2u);
        EXPECT_EQ(z[i].z[0], ends[i][0]);
        EXPECT_EQ(z[i].z[1], ends[i][1]);
        EXPECT_EQ(z[i].dist2d, f[i].dist2d);
        EXPECT_EQ(z[i].dist3d, f[i].dist3d);
    }
    EXPECT_DOUBLE_EQ(z[0].dist2d, 5.0);
    EXPECT_DOUBLE_EQ(z[0].dist3d, 13.0);
    // The attributes are the same table; only the shapes differ.
    EXPECT_EQ(bytesOf(dir.file("z.dbf")), bytesOf(dir.file("flat.dbf")));
    EXPECT_EQ(fs::file_size(dir.file("z.shx")), fs::file_size(dir.file("flat.shx")));
    // Each record of two vertices holds their Z and the Z range too: 32 bytes more.
    EXPECT_EQ(fs::file_size(dir.file("z.shp")), fs::file_size(dir.file("flat.shp")) + 2 * 32);
}

TEST(LineZ, IsRefusedBeforeTheRunWithoutZInUse) {
    test::TempDir dir;
    writeLinesZ(dir);
    Args args = tableArgs("z.shp");
    args.push_back("--line-z");
    const auto run = test::runProgram(QUORVANE_BINARY_DIR "/bin/quorvane", args, dir.path());
    EXPECT_EQ(run.status, 2) << run.describe();
    EXPECT_NE(run.err.find("--line-z"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--from-z"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.file("z.shp")));
    EXPECT_FALSE(fs::exists(dir.file("z.dbf")));
}

}  // namespace
