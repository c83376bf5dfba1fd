#pragma once
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::gdal {

// The spatial index of a GeoPackage layer the driver store writes, packed once its records are
// in, instead of SQLite's R*Tree growing one insert at a time. GDAL builds a new layer's index
// at its end by inserting every record into it, which takes three quarters of a run's time (a
// million lines: 14 s of 21); sorting the boxes and writing the tree's nodes directly takes
// under a second. The tree is SQLite's own R*Tree in its stored form, with the GeoPackage's
// triggers and extension row as GDAL writes them, so every reader and every later edit uses it
// as any other.
//
// The boxes are held in bounded memory: each million records' are sorted into leaves (Sort-Tile-
// Recursive packing) written to a temporary file, and only the leaves' boxes stay; a bigger
// layer's leaves of different millions may overlap, which costs a query a few more leaves.
class GpkgRtree {
public:
    // Committed boxes sorted and packed together: 24 MiB of them.
    static constexpr std::size_t kChunkEntries = 1 << 20;

    // For `layer` of the GeoPackage `dataset`; fails (host failure) when GDAL gives no SQLite
    // connection of it.
    GpkgRtree(GDALDataset& dataset, OGRLayer& layer, std::size_t chunkEntries = kChunkEntries);
    ~GpkgRtree();
    GpkgRtree(const GpkgRtree&) = delete;
    GpkgRtree& operator=(const GpkgRtree&) = delete;

    // A record inserted with this id and geometry (none or an empty one has no entry).
    void add(std::int64_t fid, const OGRGeometry* geometry);
    // The records added so far are committed; those after them may still be undone.
    void committed();
    // The records added since the last commit were not written.
    void dropUncommitted();
    // Writes the index of the committed records with its triggers and extension row, in a
    // transaction of its own; nothing when it did, else what failed (and no index is left).
    // Once only.
    std::optional<std::string> build();

    struct Entry {
        std::int64_t id;  // the record's id in a leaf, the child node's number above
        float minX, maxX, minY, maxY;
    };

private:
    void packChunk();
    std::optional<std::string> writeTree();

    GDALDataset& dataset_;
    std::string table_, geometry_, fid_;
    int capacity_;   // entries a node holds
    int nodeBytes_;  // the size of every node's stored form
    std::size_t chunkEntries_;
    std::vector<Entry> pending_;     // added since the last commit
    std::vector<Entry> chunk_;       // committed, not yet packed into leaves
    std::vector<Entry> leaves_;      // each packed leaf's box, its id its place in the file
    std::FILE* leafFile_ = nullptr;  // the packed leaves' stored forms, in order
    bool built_ = false;
};

}  // namespace host::gdal
