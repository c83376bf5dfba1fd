#include "host/gdal/cursors.h"

#include <cpl_error.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "host/gdal/csv_check.h"
#include "host/gdal/csv_reader.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/lines_ahead.h"
#include "host/gdal/read_ahead.h"
#include "host/gdal/records.h"
#include "host/notices.h"
#include "host/read_cursors.h"
#include "host/run_options.h"
#include "host/skipped_records.h"
#include "host/write_progress.h"

namespace host::gdal {
namespace {

// The records one batch reads under one GDAL message scope: the scope's cost is shared, and the
// reader thread keeps this many records ahead of the run a few times over.
constexpr std::size_t kBatchRecords = 1024;

// The texts of the warnings GDAL gave since the `from`th message of the scope. The CSV driver's
// warning that a value is wider than its .csvt width is left out: the value is read whole, and
// the output's field, made from that width, refuses it by name and value when it is written.
std::string warningsSince(const GdalMessages& messages, std::size_t from) {
    static const std::string kWiderThanDeclared = "Value with a width greater than field width";
    std::string text;
    const auto& all = messages.messages();
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].kind != CE_Warning || all[i].text.rfind(kWiderThanDeclared, 0) == 0) continue;
        text += (text.empty() ? "" : "; ") + all[i].text;
    }
    return text;
}

// Reads an OGR layer in the data source's order, ahead of its consumer (ReadAhead); each record
// comes with its attribute values read, and each failure at the record it belongs to. Other
// objects may read the same layer in between; the layer is then claimed back and the stream moves
// to where it was.
class RecordStream {
public:
    RecordStream(std::shared_ptr<ClassCore> core, std::string where, IdSet ids)
        : core_(std::move(core)),
          where_(std::move(where)),
          ids_(std::move(ids)),
          reader_(SharedDataset::newReader()),
          layer_(&core_->layer()),
          context_(core_->context()),
          values_(core_->textEncoding()) {
        core_->dataset().claim(*layer_, reader_, where_);  // a bad filter fails here
        if (core_->dataset().driverName() == "CSV") {
            std::string path = core_->dataset().path();
            if (path.rfind("CSV:", 0) == 0) path.erase(0, 4);
            csvCheck_ = CsvCheck::make(path, *layer_->GetLayerDefn());
            // A file the check can follow is read by our own reader where it reads it as the
            // driver does: the whole file, in the file's order, with the host's UTF-8
            // (QUORVANE_CSV_READER=gdal leaves every file to the driver).
            const char* choice = std::getenv("QUORVANE_CSV_READER");
            const bool ours = !choice || std::string(choice) != "gdal";
            if (csvCheck_ && where_.empty() && core_->textEncoding().empty() && ours)
                own_ = CsvReader::make(path, *layer_->GetLayerDefn(), csvCheck_->delimiter());
            if (own_) csvCheck_.reset();
        }
        done_ = ids_ && ids_->empty();
        // The total a progress display shows, where it is known without reading the records.
        std::int64_t total =
            ids_ ? static_cast<std::int64_t>(ids_->size()) : core_->counted(where_);
        if (total < 0 && layer_->TestCapability(OLCFastFeatureCount))
            total = layer_->GetFeatureCount();
        noteRecordsTotal(total);
        if (runOptions().lines && runOptions().lineSources) {
            board_ = runOptions().lineSources;
            linesAhead_ = std::make_unique<LinesAhead>(*runOptions().lines);
        }
        // Our own reader gives the values read: a batch of it is prepared only to draw its lines.
        std::function<void(ReadBatch&)> prepareBatch;
        if (!own_ || linesAhead_) prepareBatch = [this](ReadBatch& batch) { prepare(batch); };
        readAhead_ = std::make_unique<ReadAhead>(
            core_->dataset(), [this](ReadBatch& batch) { return fill(batch); },
            [this] { resume(); }, std::move(prepareBatch));
    }
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    const std::shared_ptr<ClassCore>& core() const { return core_; }

    // The next record delivered, with its values; nothing at the end. A failure is raised at its
    // place; one that ends the reading is raised again by every later call.
    ReadEntry* next() {
        if (failure_) std::rethrow_exception(failure_);
        if (done_) return nullptr;
        if (board_ && !sourcesTold_) tellLineSources();
        for (;;) {
            ReadEntry* entry = readAhead_->next();
            if (!entry) {
                done_ = true;
                // A read error of the file ends GDAL's records as its end would; the records a
                // filter or a selection passes over are not seen here.
                if (csvCheck_ && where_.empty() && !ids_) {
                    if (const std::string why = csvCheck_->atEnd(); !why.empty()) {
                        failure_ = readFailure(why);
                        std::rethrow_exception(failure_);
                    }
                }
                return nullptr;
            }
            if (entry->preparationFailure) std::rethrow_exception(entry->preparationFailure);
            if (entry->failure) {
                if (entry->fatal) failure_ = entry->failure;
                std::rethrow_exception(entry->failure);
            }
            if (entry->holdsRecord()) {
                if (csvCheck_ || own_) takeVerdict(*entry);
                return entry;
            }
            notice(entry->notice);
        }
    }

private:
    // Where the tool reads the lines' ends, as OGR field indexes, once it has said.
    void tellLineSources() {
        const auto sources = board_->published();
        if (!sources) return;
        std::array<int, 6> fields{};
        for (std::size_t role = 0; role < 6; ++role) {
            const int at = sources->fields[role];
            fields[role] = at;
            if (at < 0) continue;
            const auto& slot = core_->schema().slot(at);
            fields[role] = slot.kind == SlotKind::Attribute ? slot.ogrIndex : -3;
        }
        linesAhead_->setSources(fields);
        sourcesTold_ = true;
    }

    // On the consumer's thread, before reading goes on: takes the layer back from another
    // reader and moves to where this stream was.
    void resume() {
        if (own_) return;  // the layer is not read
        GdalMessages messages;
        if (core_->dataset().claim(*layer_, reader_, where_) && read_ > 0) {
            CPLErrorReset();
            if (layer_->SetNextByIndex(read_) != OGRERR_NONE) {
                raiseGdal("Resuming the reading failed (" + context_ + ")", messages);
            }
        }
    }

    // Reads the next places into `batch`; false when the data ended or a read failed. Runs on the
    // reader thread: it touches only the layer, never the class core.
    bool fill(ReadBatch& batch) {
        if (own_) return fillOwn(batch);
        GdalMessages messages;
        while (batch.used < kBatchRecords) {
            // The place's last feature goes before the next is read, so that the allocator
            // hands its memory straight back to the driver.
            batch.clearNext();
            CPLErrorReset();
            const std::size_t heard = messages.messages().size();
            OGRFeatureUniquePtr feature(layer_->GetNextFeature());
            // A read GDAL ends with a failure is no end of the data, and a record it delivers
            // with one is not the record the source holds. Failures end a batch, so any in the
            // scope is this read's.
            if (messages.failed()) {
                ReadEntry& entry = batch.add();
                entry.failure = std::make_exception_ptr(
                    HostError(err::kHostFailure, "Quorvane.Host",
                              "Reading a record failed (" + context_ + "): " + messages.reason()));
                entry.fatal = true;
                return false;
            }
            if (!feature) return false;
            ++read_;
            // A warning while the driver reads a record tells of a value it did not take as the
            // source holds it (a .csvt type the text does not fit: 512030.75 as an integer).
            const std::string warned = warningsSince(messages, heard);
            const GIntBig fid = feature->GetFID();
            if (!ids_ || std::binary_search(ids_->begin(), ids_->end(), fid)) {
                ReadEntry& entry = batch.add();
                if (!warned.empty()) {
                    refuseWarned(entry, fid, warned);
                    continue;
                }
                entry.feature = std::move(feature);
                continue;
            }
            if (!warned.empty()) batch.add().notice = passedOverWarned(fid, warned);
        }
        return true;
    }

    // Between the reader and the consumer (see ReadAhead), batch after batch in their order:
    // reads the attribute values of each record of a batch, and checks it against the file of a
    // CSV source, its verdict going with it to the consumer. A record refused while it was read is
    // passed over in the file too. It touches only the batch's features, never the layer.
    void prepare(ReadBatch& batch) {
        if (!own_) readValues(batch);  // our own reader gives them read
        if (linesAhead_) linesAhead_->draw(batch);
    }

    // The values of a batch the driver read, and the check's verdicts of a CSV file's records.
    void readValues(ReadBatch& batch) {
        GdalMessages messages;
        for (std::size_t i = 0; i < batch.used; ++i) {
            ReadEntry& entry = batch.entries[i];
            if (entry.failure) {
                if (csvCheck_ && entry.fid >= 0) {
                    try {
                        csvCheck_->passOver(entry.fid);
                    } catch (...) {
                        entry.preparationFailure = std::current_exception();
                    }
                }
                continue;
            }
            if (!entry.feature) continue;
            try {
                values_.read(*entry.feature, messages, entry.values);
            } catch (...) {
                // As a failure while reading: the stream ends there.
                entry.failure = std::current_exception();
                entry.fatal = true;
                continue;
            }
            if (!csvCheck_) continue;
            try {
                entry.verdict = csvCheck_->check(*entry.feature);
            } catch (...) {
                entry.preparationFailure = std::current_exception();
            }
        }
    }

    // A record the driver warned of while reading it, refused at its place.
    void refuseWarned(ReadEntry& entry, std::int64_t fid, const std::string& warned) const {
        entry.fid = fid;
        entry.failure = std::make_exception_ptr(RecordRefused(
            err::kHostFailure, "Quorvane.Host",
            "The record with object id " + std::to_string(fid) +
                " does not read as the source holds it: " + warned + " (" + context_ + ")",
            fid));
    }
    static std::string passedOverWarned(std::int64_t fid, const std::string& warned) {
        return "the record with object id " + std::to_string(fid) +
               ", passed over, does not read as the source holds it: " + warned;
    }

    // fill for our own reader: the records with their values and verdicts, and what the driver
    // would have warned of, as fill makes them from the driver's.
    bool fillOwn(ReadBatch& batch) {
        static const std::string kWiderThanDeclared = "Value with a width greater than field width";
        while (batch.used < kBatchRecords) {
            batch.clearNext();
            CsvRecord* record = own_->next();
            if (!record) {
                if (!own_->failure().empty()) {
                    ReadEntry& entry = batch.add();
                    entry.failure = readFailure(own_->failure());
                    entry.fatal = true;
                }
                return false;
            }
            ++read_;
            std::string warned;
            for (CsvRecord::Said& said : record->said) {
                if (said.once) {
                    if (warnedOnce_) continue;
                    warnedOnce_ = true;
                }
                if (said.text.rfind(kWiderThanDeclared, 0) == 0) continue;
                warned += (warned.empty() ? "" : "; ") + said.text;
            }
            const std::int64_t fid = record->fid;
            if (!ids_ || std::binary_search(ids_->begin(), ids_->end(), fid)) {
                ReadEntry& entry = batch.add();
                if (!warned.empty()) {
                    refuseWarned(entry, fid, warned);
                    continue;
                }
                entry.byId = true;
                entry.fid = fid;
                entry.values.swap(record->values);
                std::swap(entry.verdict, record->verdict);
                continue;
            }
            if (!warned.empty()) batch.add().notice = passedOverWarned(fid, warned);
        }
        return true;
    }

    // What the check found of the record, as the consumer gets it.
    void takeVerdict(ReadEntry& entry) {
        CsvCheck::Verdict& verdict = entry.verdict;
        if (!verdict.readFailure.empty()) {
            failure_ = readFailure(verdict.readFailure);
            std::rethrow_exception(failure_);
        }
        const GIntBig fid = entry.feature ? entry.feature->GetFID() : entry.fid;
        if (!verdict.recordRefused.empty()) {
            throw RecordRefused(err::kHostFailure, "Quorvane.Host",
                                "The record with object id " + std::to_string(fid) +
                                    " does not read as the source holds it: " +
                                    verdict.recordRefused + " (" + context_ + ")",
                                fid);
        }
        for (auto& refused : verdict.fields) entry.values.refused.push_back(std::move(refused));
    }

    std::exception_ptr readFailure(const std::string& why) const {
        return std::make_exception_ptr(
            HostError(err::kHostFailure, "Quorvane.Host",
                      "Reading the records failed (" + context_ + "): " + why));
    }

    std::shared_ptr<ClassCore> core_;
    std::unique_ptr<CsvCheck> csvCheck_;  // for a CSV file: prepare's, at the end the consumer's
    std::unique_ptr<CsvReader> own_;      // for a CSV file read without the driver: fill's
    bool warnedOnce_ = false;             // the driver's warning of a layer, said once
    std::string where_;
    IdSet ids_;
    std::uint64_t reader_;
    OGRLayer* layer_;
    std::string context_;
    GIntBig read_ = 0;    // features taken from the layer, delivered or passed over
    ValueReader values_;  // prepare's
    bool done_ = false;
    std::exception_ptr failure_;
    std::shared_ptr<LineSourceBoard> board_;  // where the tool tells the lines' ends
    bool sourcesTold_ = false;
    std::unique_ptr<LinesAhead> linesAhead_;  // prepare's
    std::unique_ptr<ReadAhead> readAhead_;    // last, so destroyed first: its thread goes first
};

// Hands out the records of a stream, one object refilled per record when recycling.
template <class Record>
class RecordSource {
public:
    RecordSource(std::unique_ptr<RecordStream> stream, bool recycling)
        : stream_(std::move(stream)), recycling_(recycling) {}

    std::shared_ptr<Record> next() {
        ReadEntry* entry = stream_->next();
        if (!entry) return nullptr;
        if (recycling_ && current_) {
            if (entry->byId) {
                current_->refill(entry->fid, entry->values);
            } else {
                current_->refill(entry->feature, entry->values);
            }
            return current_;
        }
        auto record = entry->byId
                          ? std::make_shared<Record>(stream_->core(), entry->fid)
                          : std::make_shared<Record>(stream_->core(), std::move(entry->feature));
        record->adoptValues(entry->values);
        if (recycling_) current_ = record;
        return record;
    }

private:
    std::unique_ptr<RecordStream> stream_;
    bool recycling_;
    std::shared_ptr<Record> current_;
};

using RowCursor = RowCursorOver<RecordSource<OgrRow>>;
using FeatureCursor = FeatureCursorOver<RecordSource<OgrFeature>>;

// GDAL's warnings, which tell of a value it did not write as given.
}  // namespace

Ref<ICursor> openRowCursor(std::shared_ptr<ClassCore> core, const std::string& where, IdSet ids,
                           bool recycling) {
    auto stream = std::make_unique<RecordStream>(std::move(core), where, std::move(ids));
    return std::make_shared<RowCursor>(RecordSource<OgrRow>(std::move(stream), recycling));
}

Ref<IFeatureCursor> openFeatureCursor(std::shared_ptr<ClassCore> core, const std::string& where,
                                      IdSet ids, bool recycling) {
    auto stream = std::make_unique<RecordStream>(std::move(core), where, std::move(ids));
    return std::make_shared<FeatureCursor>(RecordSource<OgrFeature>(std::move(stream), recycling));
}

}  // namespace host::gdal
