#pragma once
#include <ogrsf_frmts.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/gdal/field_schema.h"
#include "host/gdal/field_values.h"
#include "host/gdal/shared_dataset.h"
#include "host/geometry.h"
#include "host/ref.h"
#include "host/rows.h"

namespace host::gdal {

// What a table or feature class over one OGR layer shares with its rows and cursors; it keeps the
// dataset open.
class ClassCore {
public:
    // `source` is the text the layer was opened from, or the file a store created.
    ClassCore(std::shared_ptr<SharedDataset> dataset, OGRLayer& layer, ClassKind kind,
              std::string source, bool writable);

    // The dataset and the layer, to use on the caller's thread: a read-ahead over the dataset
    // stops first (GDAL datasets are not thread-safe).
    SharedDataset& dataset() const;
    OGRLayer& layer() const;
    // Whether `other` is over the same layer; it uses neither layer.
    bool sameLayer(const ClassCore& other) const { return layer_ == other.layer_; }
    const Schema& schema() const { return schema_; }
    // The definition of attribute `ogrIndex` (an index of the schema's slots), looked up once.
    const OGRFieldDefn& fieldDefn(int ogrIndex) const {
        return *fieldDefns_[static_cast<std::size_t>(ogrIndex)];
    }
    ClassKind kind() const { return schema_.kind(); }
    const std::string& source() const { return source_; }
    // The encoding the host reads the class's text from (SharedDataset::textEncoding).
    const std::string& textEncoding() const { return dataset_->textEncoding(); }
    bool writable() const { return writable_; }
    // "driver D, dataset P, layer L", for error messages.
    std::string context() const;

    std::string name() const;
    // The folder for drivers that keep one layer per file (shapefile, DBF, CSV), else the
    // dataset's own path.
    std::string workspacePath() const;
    const Ref<ISpatialReference>& spatialReference() const { return spatialReference_; }
    GeometryKind shapeType() const;

    // The number of records the filter lets through (all for an empty one).
    std::int32_t count(const std::string& where) const;
    // The last count of that filter, so that a progress display need not count again; -1 when
    // there was none.
    std::int64_t counted(const std::string& where) const {
        return countedWhere_ == where ? counted_ : -1;
    }
    // The ids of the records the filter lets through, ascending.
    std::vector<std::int64_t> idsWhere(const std::string& where) const;
    // Fails with the driver's message when OGR does not understand the filter.
    void checkWhere(const std::string& where) const;

    // Whether values written here are checked against what a dBASE field holds: the class is a
    // shapefile (or dBASE table) open for writing.
    bool dbfLimits() const { return dbfLimits_; }
    // Counts a value that a format limit changed as it was set into attribute `ogrIndex`.
    void noteFormatLimit(int ogrIndex, FormatLimit limit);
    // Tells, as one host notice per field and kind, what the format limits changed since the
    // last report, then counts afresh. Called when the written features are flushed.
    void reportFormatLimits();

private:
    mutable std::int64_t counted_ = -1;
    mutable std::string countedWhere_;
    std::shared_ptr<SharedDataset> dataset_;
    OGRLayer* layer_;
    std::string source_;
    bool writable_;
    Ref<ISpatialReference> spatialReference_;
    Schema schema_;
    std::vector<const OGRFieldDefn*> fieldDefns_;  // the layer's, in its order
    bool dbfLimits_;
    FormatLimitCounts limited_;
};

// Two where clauses that must both hold.
std::string bothWhere(const std::string& a, const std::string& b);

}  // namespace host::gdal
