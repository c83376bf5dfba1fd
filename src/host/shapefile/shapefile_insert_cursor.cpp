#include "host/shapefile/shapefile_insert_cursor.h"

#include <cpl_error.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>

#include "host/gdal/class_core.h"
#include "host/gdal/cursors.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/records.h"
#include "host/notices.h"
#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/shapefile_lines.h"
#include "host/shapefile/shapefile_writer.h"
#include "host/shapefile/staged_shapefile.h"
#include "host/skipped_records.h"
#include "host/stop_request.h"
#include "host/write_progress.h"

namespace host::gdal {
namespace {

// "1 record", "2 records".
std::string recordsText(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

// What every insert cursor checks before it writes a record, in this order: a buffer (91), one
// this class made (`ours`; 13), files not complete and in place (a `staged` shapefile at `path`),
// `writable` (which fails when the files take no more), and no stop requested (18). The failures
// of the last two end in `filesState()`, what the files hold.
void checkInsert(const Ref<IFeatureBuffer>& buffer, bool ours, const StagedShapefile* staged,
                 const std::string& path, const std::function<void()>& writable,
                 const std::function<std::string()>& filesState) {
    if (!buffer) raiseObjectNotSet("feature buffer");
    if (!ours) raiseTypeMismatch("the buffer was not made by this feature class");
    if (staged && staged->inPlace()) {
        raiseHost(err::kHostFailure,
                  "The shapefile " + path + " is complete and in place; it takes no more features");
    }
    writable();
    // A request to stop is honoured between records, so that the files hold whole ones.
    if (const int signal = stopRequested()) {
        throw HostError(kUserInterrupt, "Quorvane.Host",
                        "Interrupted by " + signalName(signal) + ": " + filesState());
    }
}

class ShapefileInsertCursor final : public IFeatureCursor {
public:
    explicit ShapefileInsertCursor(std::shared_ptr<LineOutput> output)
        : core_(std::move(output)), staged_(core_->staged()), writer_(core_->writer()) {}

    ~ShapefileInsertCursor() override {
        // Releasing the cursor writes what it buffers; a failure here has nobody to fail, so
        // callers that care call Flush first, and what failed is told.
        try {
            if (!writer_.finished()) writer_.sync();
        } catch (const HostError& e) {
            notice(e.description());
        }
        try {
            core_->reportFormatLimits();  // of the records a failed run did write
        } catch (...) {
            // Out of memory while telling: the files are what the writer made of them.
        }
    }

    Ref<IFeature> NextFeature() override {
        raiseHost(err::kHostFailure, "An insert cursor delivers no features");
    }

    Variant InsertFeature(const Ref<IFeatureBuffer>& buffer) override {
        // Told by its exact type (the class is final), cheaper per record than a cast's search.
        IFeatureBuffer* given = buffer.shared().get();
        auto* record = given && typeid(*given) == typeid(LineBuffer)
                           ? static_cast<LineBuffer*>(dynamic_cast<void*>(given))
                           : nullptr;
        checkInsert(
            buffer, record && record->output() == core_, &staged_, core_->path(),
            [&] {
                if (writer_.salvaged() || staged_.abandoned()) {
                    raiseHost(err::kHostFailure, "Inserting a feature failed (" + core_->context() +
                                                     "): an earlier write failed; " +
                                                     filesState(false));
                }
            },
            [&] { return filesState(false); });
        if (!record->refusedShape().empty())
            refused(HostError(err::kHostFailure, "Quorvane.Host", record->refusedShape()));
        ShapefileWriter::RecordSizes sizes;
        std::string notWritten;
        try {
            sizes = writer_.prepare(LineRecord{record->values(), record->line()});
        } catch (const HostError& e) {
            refused(e);
        }
        if (auto past = staged_.wouldPassLimit(sizes.shpBytes, sizes.dbfHeader, sizes.dbfRecord))
            raiseHost(err::kHostFailure, *past + "; " + filesState(false));
        try {
            notWritten = writer_.append();
        } catch (const HostError& e) {
            failed(e, false);
        }
        staged_.noteWritten(sizes.shpBytes);
        noteFeatureWritten(writer_.records());
        if (!notWritten.empty()) {
            raiseHost(err::kHostFailure, "A value of the feature was not written as read (" +
                                             core_->context() + "): " + notWritten + "; " +
                                             filesState(true));
        }
        return Variant(static_cast<std::int32_t>(writer_.records() - 1));
    }

    // Completes and closes the files, checks them from outside and puts them in place: the
    // shapefile is complete.
    void Flush() override {
        core_->reportFormatLimits();
        if (staged_.inPlace()) return;
        const auto failedWriting = [&](const std::string& why) {
            raiseHost(err::kHostFailure,
                      "Writing the features failed (" + core_->context() + "): " + why);
        };
        if (writer_.salvaged() || staged_.abandoned()) {
            failedWriting("an earlier write failed; " +
                          (staged_.abandoned()
                               ? staged_.nothingInPlace()
                               : "the output holds the " + recordsText(staged_.records()) +
                                     " written before the failure"));
        }
        try {
            writer_.finish();
        } catch (const HostError& e) {
            // Files that were not completed are salvaged; once they close, nothing is sure.
            if (!writer_.finished()) failedWriting(e.description() + "; " + salvaged());
            staged_.abandon("");
            failedWriting(e.description() + "; " + staged_.nothingInPlace());
        }
        if (const std::string problem = disagreementGivenUp(); !problem.empty())
            failedWriting(problem);
        staged_.putInPlace();
    }

private:
    // Preparing writes nothing, so the files stay as they were before this record: the failure
    // says so by its type, with the same text.
    [[noreturn]] void refused(const HostError& e) {
        throw RecordRefused(err::kHostFailure, "Quorvane.Host",
                            "Inserting a feature failed (" + core_->context() +
                                "): " + e.description() + "; " + filesState(false));
    }

    [[noreturn]] void failed(const HostError& e, bool thisOne) {
        raiseHost(err::kHostFailure, "Inserting a feature failed (" + core_->context() +
                                         "): " + e.description() + "; " + filesState(thisOne));
    }

    // What the files hold once what is buffered is written and the headers completed: the
    // records written so far (this one among them when `thisOne`), or, after a failed write,
    // what could be kept of them.
    std::string filesState(bool thisOne) {
        if (staged_.abandoned()) return staged_.nothingInPlace();
        if (writer_.writeFailed()) return salvaged();  // the failure has been told
        if (!writer_.salvaged()) {
            try {
                if (!writer_.finished()) writer_.sync();
            } catch (const HostError& e) {
                return e.description() + "; " + salvaged();
            }
        }
        if (const std::string problem = disagreementGivenUp(); !problem.empty()) return problem;
        return "the output holds the " + recordsText(staged_.records()) +
               (thisOne ? " written so far, this one among them" : " written before this one");
    }

    // Where the files disagree, that nothing of them goes in place, in words; empty when they
    // agree.
    std::string disagreementGivenUp() {
        const std::string disagreement = staged_.disagreement();
        if (disagreement.empty()) return "";
        staged_.noteReported(disagreement);
        staged_.abandon("");
        return "the output " + core_->path() + " is incomplete: " + disagreement + "; " +
               staged_.nothingInPlace();
    }

    // After a failed write: the files cut back to the records that reached the disk whole and
    // completed for them, or, where that fails, nothing of them to go in place; in words.
    std::string salvaged() {
        const std::int64_t before = staged_.records();
        try {
            staged_.noteSalvaged(writer_.salvage());
        } catch (const HostError& e) {
            staged_.abandon("");
            return e.description() + "; " + staged_.nothingInPlace();
        }
        if (const std::string problem = disagreementGivenUp(); !problem.empty()) return problem;
        const std::int64_t kept = staged_.records();
        if (kept == before)
            return "the output holds the " + recordsText(kept) + " written before the failure";
        const std::string written = "of the " + std::to_string(before) + " written";
        if (kept == 0) return "the output holds no record: none " + written + " was whole on disk";
        return "the output holds the first " + recordsText(kept) + " " + written +
               ", those whole on disk when the write failed";
    }

    std::shared_ptr<LineOutput> core_;
    StagedShapefile& staged_;  // kept alive by the output, which core_ is
    ShapefileWriter& writer_;  // owned by staged_
};

// The insert cursor of a shapefile GDAL's driver writes (points, polygons): each record through
// OGR, checked from outside after every sync.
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
        : core_(std::move(core)), staged_(core_->dataset().staged()) {}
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
        if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbLineString) return;
        for (const OGRPoint& point : *geometry->toLineString()) {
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
            return std::nullopt;
        }
        const std::int64_t lost = written_ - committed_;
        written_ = committed_;
        return "committing the last " + recordsText(lost) + " failed: " + messages.reason();
    }

    std::shared_ptr<ClassCore> core_;
    StagedShapefile* staged_;  // kept alive by the dataset, which core_ holds
    std::int64_t written_ = 0;
    std::int64_t committed_ = 0;  // of them, those in a committed transaction
    bool inTransaction_ = false;
};

}  // namespace

Ref<IFeatureCursor> openShapefileInsertCursor(std::shared_ptr<LineOutput> output) {
    return std::make_shared<ShapefileInsertCursor>(std::move(output));
}

Ref<IFeatureCursor> openInsertCursor(std::shared_ptr<ClassCore> core) {
    if (!core->writable()) {
        raiseHost(err::kHostFailure,
                  "The feature class is open for reading only (" + core->context() + ")");
    }
    return std::make_shared<InsertCursor>(std::move(core));
}

}  // namespace host::gdal
