#include "host/shapefile/shapefile_insert_cursor.h"

#include <string>
#include <typeinfo>

#include "host/gdal/insert_checks.h"
#include "host/notices.h"
#include "host/shapefile/shapefile_lines.h"
#include "host/shapefile/shapefile_writer.h"
#include "host/shapefile/staged_shapefile.h"
#include "host/skipped_records.h"
#include "host/write_progress.h"

namespace host::gdal {
namespace {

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

}  // namespace

Ref<IFeatureCursor> openShapefileInsertCursor(std::shared_ptr<LineOutput> output) {
    return std::make_shared<ShapefileInsertCursor>(std::move(output));
}

}  // namespace host::gdal
