#include "host/gdal/cursors.h"

#include <cpl_error.h>

#include <algorithm>

#include "host/gdal/gdal_error.h"
#include "host/gdal/records.h"
#include "host/write_progress.h"

namespace host::gdal {
namespace {

// Reads an OGR layer in the data source's order. Other objects may read the same layer in
// between; the layer is then claimed back and the stream moves to where it was.
class RecordStream {
public:
    RecordStream(std::shared_ptr<ClassCore> core, std::string where, IdSet ids)
        : core_(std::move(core)),
          where_(std::move(where)),
          ids_(std::move(ids)),
          reader_(SharedDataset::newReader()) {
        core_->dataset().claim(core_->layer(), reader_, where_);  // a bad filter fails here
        done_ = ids_ && ids_->empty();
    }

    const std::shared_ptr<ClassCore>& core() const { return core_; }

    OGRFeatureUniquePtr next() {
        if (done_) return nullptr;
        OGRLayer& layer = core_->layer();
        GdalMessages messages;
        if (core_->dataset().claim(layer, reader_, where_) && read_ > 0) {
            CPLErrorReset();
            if (layer.SetNextByIndex(read_) != OGRERR_NONE) {
                raiseGdal("Resuming the reading failed (" + core_->context() + ")", messages);
            }
        }
        for (;;) {
            CPLErrorReset();
            OGRFeatureUniquePtr feature(layer.GetNextFeature());
            // A read GDAL ends with a failure is no end of the data, and a record it delivers
            // with one is not the record the source holds.
            if (messages.failed()) {
                raiseGdal("Reading a record failed (" + core_->context() + ")", messages);
            }
            if (!feature) {
                done_ = true;
                return nullptr;
            }
            ++read_;
            if (!ids_ || std::binary_search(ids_->begin(), ids_->end(), feature->GetFID())) {
                return feature;
            }
        }
    }

private:
    std::shared_ptr<ClassCore> core_;
    std::string where_;
    IdSet ids_;
    std::uint64_t reader_;
    GIntBig read_ = 0;  // features taken from the layer, delivered or passed over
    bool done_ = false;
};

// Hands out the records of a stream, one object refilled per record when recycling.
template <class Record>
class RecordSource {
public:
    RecordSource(RecordStream stream, bool recycling)
        : stream_(std::move(stream)), recycling_(recycling) {}

    std::shared_ptr<Record> next() {
        OGRFeatureUniquePtr feature = stream_.next();
        if (!feature) return nullptr;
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

[[noreturn]] void notAnInsertCursor() {
    raiseHost(err::kHostFailure, "A read cursor cannot insert features");
}

class RowCursor final : public ICursor {
public:
    explicit RowCursor(RecordSource<OgrRow> source) : source_(std::move(source)) {}
    Ref<IRow> NextRow() override { return Ref<IRow>(source_.next()); }

private:
    RecordSource<OgrRow> source_;
};

class FeatureCursor final : public ICursor, public IFeatureCursor {
public:
    explicit FeatureCursor(RecordSource<OgrFeature> source) : source_(std::move(source)) {}
    Ref<IRow> NextRow() override { return Ref<IRow>(source_.next()); }
    Ref<IFeature> NextFeature() override { return Ref<IFeature>(source_.next()); }
    Variant InsertFeature(const Ref<IFeatureBuffer>&) override { notAnInsertCursor(); }
    void Flush() override {}

private:
    RecordSource<OgrFeature> source_;
};

class InsertCursor final : public IFeatureCursor {
public:
    explicit InsertCursor(std::shared_ptr<ClassCore> core) : core_(std::move(core)) {}
    ~InsertCursor() override {
        // Releasing the cursor writes what it buffers; a failure here has nobody to go to, so
        // callers that care call Flush first.
        GdalMessages quiet;
        core_->layer().SyncToDisk();
    }

    Ref<IFeature> NextFeature() override {
        raiseHost(err::kHostFailure, "An insert cursor delivers no features");
    }

    Variant InsertFeature(const Ref<IFeatureBuffer>& buffer) override {
        auto record = std::dynamic_pointer_cast<OgrFeature>(buffer.shared());
        if (!buffer) raiseObjectNotSet("feature buffer");
        if (!record || &record->core()->layer() != &core_->layer()) {
            raiseTypeMismatch("the buffer was not made by this feature class");
        }
        OGRFeature& feature = record->feature();
        feature.SetFID(OGRNullFID);
        GdalMessages messages;
        CPLErrorReset();
        if (core_->layer().CreateFeature(&feature) != OGRERR_NONE) {
            feature.SetFID(OGRNullFID);
            raiseGdal("Inserting a feature failed (" + core_->context() + ")", messages);
        }
        const GIntBig fid = feature.GetFID();
        feature.SetFID(OGRNullFID);  // the buffer serves the next insert as a new feature
        noteFeatureWritten(++written_);
        return Variant(static_cast<std::int32_t>(fid));
    }

    void Flush() override {
        GdalMessages messages;
        CPLErrorReset();
        if (core_->layer().SyncToDisk() != OGRERR_NONE) {
            raiseGdal("Writing the features to disk failed (" + core_->context() + ")", messages);
        }
    }

private:
    std::int64_t written_ = 0;
    std::shared_ptr<ClassCore> core_;
};

}  // namespace

Ref<ICursor> openRowCursor(std::shared_ptr<ClassCore> core, const std::string& where, IdSet ids,
                           bool recycling) {
    RecordStream stream(std::move(core), where, std::move(ids));
    return std::make_shared<RowCursor>(RecordSource<OgrRow>(std::move(stream), recycling));
}

Ref<IFeatureCursor> openFeatureCursor(std::shared_ptr<ClassCore> core, const std::string& where,
                                      IdSet ids, bool recycling) {
    RecordStream stream(std::move(core), where, std::move(ids));
    return std::make_shared<FeatureCursor>(RecordSource<OgrFeature>(std::move(stream), recycling));
}

Ref<IFeatureCursor> openInsertCursor(std::shared_ptr<ClassCore> core) {
    if (!core->writable()) {
        raiseHost(err::kHostFailure,
                  "The feature class is open for reading only (" + core->context() + ")");
    }
    return std::make_shared<InsertCursor>(std::move(core));
}

}  // namespace host::gdal
