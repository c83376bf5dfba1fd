#pragma once
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace host::gdal {

class StagedShapefile;

// One open GDAL dataset, shared by every table, class, cursor and row over it; it is flushed and
// closed when the last of them goes.
class SharedDataset {
public:
    // `staged`, for a shapefile the store writes: its files, put in place once closed at the
    // latest.
    explicit SharedDataset(GDALDatasetUniquePtr dataset,
                           std::shared_ptr<StagedShapefile> staged = nullptr);
    ~SharedDataset();
    SharedDataset(const SharedDataset&) = delete;
    SharedDataset& operator=(const SharedDataset&) = delete;

    GDALDataset& dataset() const { return *dataset_; }
    std::string driverName() const;
    // The dataset's path; for a staged shapefile the chosen one, wherever GDAL writes.
    std::string path() const;
    // The files of a shapefile the store writes; nothing for any other dataset.
    StagedShapefile* staged() const { return staged_.get(); }
    // "driver D, dataset P, layer L", for error messages.
    std::string context(const OGRLayer* layer) const;
    // The encoding the host reads the dataset's text from into UTF-8, the driver giving its
    // bytes as stored; empty when the text is taken as GDAL gives it.
    const std::string& textEncoding() const { return textEncoding_; }
    void setTextEncoding(std::string encoding) { textEncoding_ = std::move(encoding); }
    // How a store's driver writes the dataset, for its insert cursor.
    struct WriteRules {
        // The most records a transaction holds before it is committed; 0: written without.
        std::int64_t transactionRecords = 0;
        // The decimals the driver writes a coordinate with as text; 0: it keeps them whole.
        int coordinateDecimals = 0;
        // Whether a real that is no number is stored as null (SQLite's rule).
        bool nanStoredAsNull = false;
        // Whether the insert cursor packs the layer's spatial index once its records are in.
        bool packedSpatialIndex = false;
    };
    const WriteRules& writeRules() const { return writeRules_; }
    void setWriteRules(const WriteRules& rules) { writeRules_ = rules; }

    // Readers of one OGRLayer share its reading position and attribute filter. A reader claims
    // the layer before every read; when another reader had it, the filter is applied anew and
    // reading restarts, and the result is true so that the reader can move back to its place.
    // Fails with GDAL's message when the filter is not understood.
    bool claim(OGRLayer& layer, std::uint64_t reader, const std::string& where);
    // A reader identity never handed out before (never 0).
    static std::uint64_t newReader();

private:
    GDALDatasetUniquePtr dataset_;
    std::shared_ptr<StagedShapefile> staged_;
    std::string textEncoding_;
    WriteRules writeRules_;
    std::map<const OGRLayer*, std::uint64_t> owners_;
};

}  // namespace host::gdal
