#include <cpl_error.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/gdal/class_core.h"
#include "host/gdal/cursors.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/insert_checks.h"
#include "host/gdal/records.h"
#include "host/notices.h"
#include "host/ogr_output/gpkg_rtree.h"
#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/staged_shapefile.h"
#include "host/skipped_records.h"
#include "host/write_progress.h"

// The insert cursor of a class GDAL's driver writes (a shapefile of points or polygons, a layer of
// another format): each record through OGR; a staged shapefile is checked from outside after
// every sync.
namespace host::gdal {
namespace {

std::string warningsOf(const GdalMessages& messages) {
    std::string text;
    for (const GdalMessage& m : messages.messages()) {
        if (m.kind == CE_Warning) text += (text.empty() ? "" : "; ") + m.text;
    }
    return text;
}

class InsertCursor final : public IFeatureCursor {
public:
    explicit InsertCursor(std::shared_ptr<ClassCore> core)
        : core_(std::move(core)), staged_(core_->dataset().staged()) {
        if (core_->dataset().writeRules().packedSpatialIndex)
            spatialIndex_ = std::make_unique<GpkgRtree>(core_->dataset().dataset(), core_->layer());
    }
    ~InsertCursor() override {
        // Releasing the cursor writes what it buffers; a failure here has nobody to fail, so
        // callers that care call Flush first, and what GDAL says is told.
        try {
            if (const auto problem = commit())
                notice("writing " + core_->dataset().path() + ": " + *problem);
            GdalMessages messages;
            core_->layer().SyncToDisk();
            for (const GdalMessage& m : messages.messages()) {
                notice("writing " + core_->dataset().path() + ": " + m.text);
            }
            if (const auto problem = buildSpatialIndex())
                notice("writing " + core_->dataset().path() + ": " + *problem);
            core_->reportFormatLimits();  // of the records a failed run did write
        } catch (...) {
            // Out of memory while telling: the files are what GDAL made of them.
        }
    }

    Ref<IFeature> NextFeature() override {
        raiseHost(err::kHostFailure, "An insert cursor delivers no features");
    }

    Variant InsertFeature(const Ref<IFeatureBuffer>& buffer) override {
        OgrFeature* record = ownFeature(buffer);
        checkInsert(
            buffer, record && record->core()->sameLayer(*core_), staged_, core_->dataset().path(),
            [] {}, [&] { return filesState(false); });
        OGRFeature& feature = record->feature();
        std::uint64_t shapeBytes = 0;
        if (staged_) {
            shapeBytes = shapeRecordBytes(feature.GetGeometryRef(), core_->layer().GetGeomType());
            if (auto past = staged_->wouldPassLimit(shapeBytes))
                raiseHost(err::kHostFailure, *past + "; " + filesState(false));
        }
        feature.SetFID(OGRNullFID);
        const SharedDataset::WriteRules& rules = core_->dataset().writeRules();
        if (rules.coordinateDecimals > 0) checkDecimals(feature, rules.coordinateDecimals);
        if (rules.nanStoredAsNull) checkNoNan(feature);
        const std::int64_t most = rules.transactionRecords;
        if (most > 0 && !inTransaction_) begin();
        GdalMessages messages;
        CPLErrorReset();
        const OGRErr result = core_->layer().CreateFeature(&feature);
        const GIntBig fid = feature.GetFID();
        feature.SetFID(OGRNullFID);  // the buffer serves the next insert as a new feature
        // GDAL may fail writing an earlier record's buffered data while it reports success.
        if (result != OGRERR_NONE || messages.failed()) {
            raiseHost(err::kHostFailure, "Inserting a feature failed (" + core_->context() +
                                             "): " + messages.reason() + "; " + filesState(false));
        }
        if (staged_) staged_->noteWritten(shapeBytes);
        noteFeatureWritten(++written_);
        if (spatialIndex_) {
            spatialIndex_->add(fid, feature.GetGeometryRef());
            if (!inTransaction_) spatialIndex_->committed();
        }
        const std::string warnings = warningsOf(messages);
        if (!warnings.empty()) {
            raiseHost(err::kHostFailure, "A value of the feature was not written as read (" +
                                             core_->context() + "): " + warnings + "; " +
                                             filesState(true));
        }
        if (inTransaction_ && written_ - committed_ >= most) {
            if (const auto problem = commit()) {
                raiseHost(err::kHostFailure, "Writing the features failed (" + core_->context() +
                                                 "): " + *problem + "; " + filesState(false));
            }
        }
        return Variant(static_cast<std::int32_t>(fid));
    }

    // Writes what GDAL buffers, checks the files from outside and puts them in place: the
    // shapefile is complete.
    void Flush() override {
        core_->reportFormatLimits();
        if (const auto problem = syncAndCheck()) {
            raiseHost(err::kHostFailure, "Writing the features failed (" + core_->context() +
                                             "): the output " + core_->dataset().path() +
                                             " is incomplete: " + *problem);
        }
        if (const auto problem = buildSpatialIndex()) {
            raiseHost(err::kHostFailure, "Writing the features failed (" + core_->context() +
                                             "): " + *problem + "; the output holds the " +
                                             recordsText(written_) + " without it");
        }
        if (staged_) staged_->putInPlace();
    }

private:
    // Writes what GDAL buffers and checks the files: nothing when they hold the records written,
    // else what failed and where the files disagree.
    std::optional<std::string> syncAndCheck() {
        if (staged_ && staged_->inPlace()) return std::nullopt;
        std::string problem = commit().value_or("");
        GdalMessages messages;
        CPLErrorReset();
        if (core_->layer().SyncToDisk() != OGRERR_NONE || messages.failed())
            problem +=
                (problem.empty() ? "" : "; ") + ("writing it to disk failed: " + messages.reason());
        if (!staged_) return problem.empty() ? std::nullopt : std::optional(problem);
        const std::string disagreement = staged_->disagreement();
        if (!disagreement.empty()) {
            staged_->noteReported(disagreement);
            problem += (problem.empty() ? "" : "; ") + disagreement;
        }
        return problem.empty() ? std::nullopt : std::optional(problem);
    }

    // What the files hold after syncing: the records written so far (this one among them when
    // `thisOne`), or how they are incomplete.
    std::string filesState(bool thisOne) {
        if (const auto problem = syncAndCheck())
            return "the output " + core_->dataset().path() + " is incomplete: " + *problem;
        const std::int64_t n = staged_ ? staged_->records() : written_;
        return "the output holds the " + recordsText(n) +
               (thisOne ? " written so far, this one among them" : " written before this one");
    }

    // A driver that writes coordinates with so many decimals takes only those that read back
    // from them as they are.
    void checkDecimals(const OGRFeature& feature, int decimals) {
        const OGRGeometry* geometry = feature.GetGeometryRef();
        if (!geometry) return;
        if (wkbFlatten(geometry->getGeometryType()) == wkbMultiLineString) {
            for (const OGRLineString* part : *geometry->toMultiLineString())
                checkDecimals(*part, decimals);
        } else if (wkbFlatten(geometry->getGeometryType()) == wkbLineString) {
            checkDecimals(*geometry->toLineString(), decimals);
        }
    }

    void checkDecimals(const OGRLineString& line, int decimals) {
        for (const OGRPoint& point : line) {
            for (const double v : {point.getX(), point.getY(), point.getZ()}) {
                char text[400];
                std::snprintf(text, sizeof text, "%.*f", decimals, v);
                if (std::strtod(text, nullptr) == v) continue;
                char exact[32];
                *std::to_chars(exact, exact + sizeof exact - 1, v).ptr = '\0';
                throw RecordRefused(
                    err::kHostFailure, "Quorvane.Host",
                    "Inserting a feature failed (" + core_->context() + "): the coordinate " +
                        exact + " of the line would be written as " + text + ", since " +
                        core_->dataset().driverName() + " keeps " + std::to_string(decimals) +
                        " decimals; " + filesState(false));
            }
        }
    }

    // A driver that stores a real that is no number as null takes none.
    void checkNoNan(const OGRFeature& feature) {
        for (int i = 0; i < feature.GetFieldCount(); ++i) {
            if (feature.GetFieldDefnRef(i)->GetType() != OFTReal ||
                !feature.IsFieldSetAndNotNull(i) || !std::isnan(feature.GetFieldAsDouble(i)))
                continue;
            throw RecordRefused(err::kHostFailure, "Quorvane.Host",
                                "Inserting a feature failed (" + core_->context() + "): field " +
                                    feature.GetFieldDefnRef(i)->GetNameRef() +
                                    " holds NaN, which " + core_->dataset().driverName() +
                                    " would store as null; " + filesState(false));
        }
    }

    // A transaction for the records to come, in a dataset written in transactions.
    void begin() {
        GdalMessages messages;
        CPLErrorReset();
        if (core_->dataset().dataset().StartTransaction() != OGRERR_NONE || messages.failed()) {
            raiseHost(err::kHostFailure, "Starting a transaction failed (" + core_->context() +
                                             "): " + messages.reason() + "; " + filesState(false));
        }
        inTransaction_ = true;
    }

    // Commits the open transaction, so that its records stay whatever happens next; nothing when
    // it did (or none was open), else what failed, and the records it held are not counted.
    std::optional<std::string> commit() {
        if (!inTransaction_) return std::nullopt;
        inTransaction_ = false;
        GdalMessages messages;
        CPLErrorReset();
        if (core_->dataset().dataset().CommitTransaction() == OGRERR_NONE && !messages.failed()) {
            committed_ = written_;
            if (spatialIndex_) spatialIndex_->committed();
            return std::nullopt;
        }
        if (spatialIndex_) spatialIndex_->dropUncommitted();
        const std::int64_t lost = written_ - committed_;
        written_ = committed_;
        return "committing the last " + recordsText(lost) + " failed: " + messages.reason();
    }

    // The spatial index of the records committed, once they are all in: nothing when it was
    // written (or the layer has none to pack), else what failed.
    std::optional<std::string> buildSpatialIndex() {
        if (!spatialIndex_) return std::nullopt;
        return spatialIndex_->build();
    }

    std::shared_ptr<ClassCore> core_;
    StagedShapefile* staged_;                  // kept alive by the dataset, which core_ holds
    std::unique_ptr<GpkgRtree> spatialIndex_;  // a GeoPackage's, packed at the end
    std::int64_t written_ = 0;
    std::int64_t committed_ = 0;  // of them, those in a committed transaction
    bool inTransaction_ = false;
};

}  // namespace

Ref<IFeatureCursor> openInsertCursor(std::shared_ptr<ClassCore> core) {
    if (!core->writable()) {
        raiseHost(err::kHostFailure,
                  "The feature class is open for reading only (" + core->context() + ")");
    }
    return std::make_shared<InsertCursor>(std::move(core));
}

}  // namespace host::gdal
