#pragma once
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <map>
#include <string>

namespace host::gdal {

// One open GDAL dataset, shared by every table, class, cursor and row over it; it is flushed and
// closed when the last of them goes.
class SharedDataset {
public:
    explicit SharedDataset(GDALDatasetUniquePtr dataset);
    ~SharedDataset();
    SharedDataset(const SharedDataset&) = delete;
    SharedDataset& operator=(const SharedDataset&) = delete;

    GDALDataset& dataset() const { return *dataset_; }
    std::string driverName() const;
    std::string path() const { return dataset_->GetDescription(); }
    // "driver D, dataset P, layer L", for error messages.
    std::string context(const OGRLayer* layer) const;

    // Readers of one OGRLayer share its reading position and attribute filter. A reader claims
    // the layer before every read; when another reader had it, the filter is applied anew and
    // reading restarts, and the result is true so that the reader can move back to its place.
    // Fails with GDAL's message when the filter is not understood.
    bool claim(OGRLayer& layer, std::uint64_t reader, const std::string& where);
    // A reader identity never handed out before (never 0).
    static std::uint64_t newReader();

private:
    GDALDatasetUniquePtr dataset_;
    std::map<const OGRLayer*, std::uint64_t> owners_;
};

}  // namespace host::gdal
