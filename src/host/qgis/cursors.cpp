/*
 * Opens the cursors that read a QGIS layer record by record. A RecordStream draws features from
 * QGIS and drops those outside the id set, a RecordSource turns each into a Row or Feature, and
 * the cursor templates read from that source. The filter travels to QGIS within the request, while
 * the ids are tested here after each fetch. Stream and records share one LayerCore.
 */
#include "host/qgis/cursors.h"

#include <qgsfeatureiterator.h>
#include <qgsfeaturerequest.h>

#include "host/host_error.h"
#include "host/qgis/records.h"
#include "host/read_cursors.h"
#include "host/write_progress.h"

namespace host::qgis {
namespace {

// Reads the layer through QGIS, so that what the tool reads is what the user sees.
class RecordStream {
    static constexpr const char* kTask = "Reading the records";

public:
    RecordStream(std::shared_ptr<LayerCore> core, const std::string& where, IdSet ids)
        : core_(std::move(core)), ids_(std::move(ids)) {
        // An empty id set means no records, unlike a null one, which means all. The request is
        // still prepared before the early return, so that a filter QGIS cannot parse fails even
        // then.
        done_ = ids_ && ids_->isEmpty();
        QgsFeatureRequest request;
        if (core_->kind() == ClassKind::Table) request.setFlags(QgsFeatureRequest::NoGeometry);
        core_->applyWhere(request, where);
        // What progress shows as the total, where QGIS knows it without reading the records.
        const long long known = ids_            ? ids_->size()
                                : where.empty() ? core_->layer().featureCount()
                                                : -1;
        // With both ids and a filter, the total is that of the ids: if 4 of 10 pass the filter,
        // the total noted is still 10. A negative count is unknown and not noted.
        if (known >= 0) noteRecordsTotal(known);
        if (done_) return;
        iterator_ = core_->features(request, kTask);
    }

    const std::shared_ptr<LayerCore>& core() const { return core_; }

    bool next(QgsFeature& feature) {
        while (!done_) {
            core_->layer();  // 91 once the project no longer holds the layer
            if (!iterator_.nextFeature(feature)) {
                // Set before checkEnd(), which may throw, so that a later call returns false
                // instead of reading an ended iterator.
                done_ = true;
                core_->checkEnd(iterator_, kTask);
                break;
            }
            if (!ids_ || ids_->contains(feature.id())) return true;
        }
        return false;
    }

private:
    std::shared_ptr<LayerCore> core_;
    IdSet ids_;
    QgsFeatureIterator iterator_;
    bool done_ = false;
};

// Hands out the records of a stream, one object refilled per record when recycling.
template <class Record>
class RecordSource {
public:
    RecordSource(RecordStream stream, bool recycling)
        : stream_(std::move(stream)), recycling_(recycling) {}

    std::shared_ptr<Record> next() {
        QgsFeature feature;
        if (!stream_.next(feature)) return nullptr;
        // When recycling, each call returns the same object: a caller that keeps the record sees
        // its values replaced by the next one.
        if (recycling_ && current_) {
            current_->refill(std::move(feature));
            return current_;
        }
        auto record = std::make_shared<Record>(stream_.core(), std::move(feature));
        if (recycling_) current_ = record;
        return record;
    }

private:
    RecordStream stream_;
    bool recycling_;
    std::shared_ptr<Record> current_;
};

using RowCursor = RowCursorOver<RecordSource<Row>>;
using FeatureCursor = FeatureCursorOver<RecordSource<Feature>>;

}  // namespace

Ref<ICursor> openRowCursor(std::shared_ptr<LayerCore> core, const std::string& where, IdSet ids,
                           bool recycling) {
    return std::make_shared<RowCursor>(
        RecordSource<Row>(RecordStream(std::move(core), where, std::move(ids)), recycling));
}

Ref<IFeatureCursor> openFeatureCursor(std::shared_ptr<LayerCore> core, const std::string& where,
                                      IdSet ids, bool recycling) {
    return std::make_shared<FeatureCursor>(
        RecordSource<Feature>(RecordStream(std::move(core), where, std::move(ids)), recycling));
}

}  // namespace host::qgis
