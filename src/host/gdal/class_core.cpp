/*
 * Binds one OGR layer to the dataset that owns it and answers questions about it: its name,
 * folder, geometry type, record count and ids. The constructor takes the coordinate system, schema
 * and field definitions once, and later calls use those copies or go to the layer. Calls that
 * reach the layer first pass through holdReadAheads, since a read-ahead may be using the same
 * dataset. Counting and listing ids then claim the layer with a filter, read it, and check the
 * collected GDAL messages before trusting the result.
 */
#include "host/gdal/class_core.h"

#include <cpl_error.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_geometry.h"
#include "host/gdal/read_ahead.h"
#include "host/gdal/spatial_reference.h"
#include "host/notices.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

// Local paths are reported absolute, so that the tool can compare them with a chosen file.
std::string absoluteIfLocal(const std::string& path) {
    std::error_code ec;
    // Text that names nothing on disk, such as a connection string, comes back unchanged; the
    // error code keeps a failed lookup from throwing.
    if (path.empty() || !fs::exists(path, ec)) return path;
    return fs::absolute(path, ec).lexically_normal().string();
}

// The layer's coordinate system. One the driver cannot read (a broken .prj) is told, since the
// output then gets none.
Ref<ISpatialReference> layerSpatialReference(OGRLayer& layer, const std::string& source) {
    const GdalMessages messages;
    Ref<ISpatialReference> srs = toHostSpatialReference(layer.GetSpatialRef());
    if (messages.failed()) {
        notice("the coordinate system of " + std::string(layer.GetName()) + " (" + source +
               ") cannot be read: " + messages.lastFailure() +
               "; it counts as none, and an output made from it gets no .prj");
    }
    return srs;
}

}  // namespace

// Members are built in the header's order, not this list's: source_ must precede
// spatialReference_, which reads it after `source` was moved from, and schema_ needs both
// spatialReference_ and dataset_.
ClassCore::ClassCore(std::shared_ptr<SharedDataset> dataset, OGRLayer& layer, ClassKind kind,
                     std::string source, bool writable)
    : dataset_(std::move(dataset)),
      layer_(&layer),
      source_(std::move(source)),
      writable_(writable),
      spatialReference_(layerSpatialReference(layer, source_)),
      schema_(layer, kind, spatialReference_, dataset_->textEncoding()),
      dbfLimits_(writable_ && dataset_->driverName() == "ESRI Shapefile") {
    // The schema's slots are made from the layer's fields as they are now: so are these.
    const OGRFeatureDefn& defn = *schema_.definition();
    // fieldDefn() indexes this vector unchecked, so entry i has to stay OGR's field i.
    for (int i = 0; i < defn.GetFieldCount(); ++i) fieldDefns_.push_back(defn.GetFieldDefn(i));
}

SharedDataset& ClassCore::dataset() const {
    holdReadAheads(*dataset_);
    return *dataset_;
}

OGRLayer& ClassCore::layer() const {
    holdReadAheads(*dataset_);
    return *layer_;
}

std::string ClassCore::context() const {
    holdReadAheads(*dataset_);
    return dataset_->context(layer_);
}

std::string ClassCore::name() const { return layer().GetName(); }

std::string ClassCore::workspacePath() const {
    holdReadAheads(*dataset_);
    const std::string path = absoluteIfLocal(dataset_->path());
    const std::string driver = dataset_->driverName();
    if (driver != "ESRI Shapefile" && driver != "CSV") return path;
    std::error_code ec;
    // An opened folder is the workspace itself; for a single file, "/data/roads.shp" gives
    // "/data".
    if (fs::is_directory(path, ec)) return path;
    return fs::path(path).parent_path().string();
}

GeometryKind ClassCore::shapeType() const {
    GdalMessages quiet;
    return hostGeometryType(layer().GetGeomType());
}

std::int32_t ClassCore::count(const std::string& where) const {
    dataset().claim(*layer_, SharedDataset::newReader(), where);
    GdalMessages messages;
    CPLErrorReset();
    const GIntBig n = layer_->GetFeatureCount(TRUE);
    // Some drivers count what they read before a failure: that number is no count.
    if (n < 0 || messages.failed()) {
        raiseGdal("Counting the records failed (" + context() + ")", messages);
    }
    if (n > std::numeric_limits<std::int32_t>::max()) {
        throw HostError(err::kOverflow, "Quorvane.Host",
                        "Overflow: more records than a count holds (" + context() + ")");
    }
    // Stored only after both checks pass, so a failed count leaves the previous number and its
    // filter paired.
    counted_ = n;
    countedWhere_ = where;
    return static_cast<std::int32_t>(n);
}

std::vector<std::int64_t> ClassCore::idsWhere(const std::string& where) const {
    dataset().claim(*layer_, SharedDataset::newReader(), where);
    GdalMessages messages;
    CPLErrorReset();
    std::vector<std::int64_t> ids;
    while (OGRFeatureUniquePtr feature{layer_->GetNextFeature()}) ids.push_back(feature->GetFID());
    // The loop ends on a null feature both at the last record and after a read error; only the
    // messages tell them apart.
    if (messages.failed()) {
        raiseGdal("Reading the records " + (where.empty() ? "" : "where \"" + where + "\" ") +
                      "failed (" + context() + ")",
                  messages);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void ClassCore::checkWhere(const std::string& where) const {
    dataset().claim(*layer_, SharedDataset::newReader(), where);
}

void ClassCore::noteFormatLimit(int ogrIndex, FormatLimit limit) { limited_.note(ogrIndex, limit); }

void ClassCore::reportFormatLimits() {
    // The lambda returns this variable's address, so it lives outside the lambda; each lookup
    // overwrites the one before.
    FormatLimitCounts::Field facts;
    limited_.report(fs::path(source_).filename().string(),
                    [&](int index) -> FormatLimitCounts::Field* {
                        const OGRFieldDefn* field = schema_.definition()->GetFieldDefn(index);
                        if (!field) return nullptr;
                        facts = {field->GetNameRef(), field->GetWidth(), field->GetPrecision()};
                        return &facts;
                    });
}

// The parentheses matter because AND binds tighter than OR: "x=1 OR y=2" with "z=3" gives "(x=1 OR
// y=2) AND (z=3)". Two empty clauses give an empty one, which filters nothing.
std::string bothWhere(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return "(" + a + ") AND (" + b + ")";
}

}  // namespace host::gdal
