#pragma once
#include <utility>

#include "host/host_error.h"
#include "host/ref.h"
#include "host/rows.h"
#include "host/variant.h"

namespace host {

// The read cursors of both hosts, over a host's source of records: `Source::next()` gives the
// next record (a shared pointer to the host's row or feature), or nothing at the end.
template <class Source>
class RowCursorOver final : public ICursor {
public:
    explicit RowCursorOver(Source source) : source_(std::move(source)) {}
    Ref<IRow> NextRow() override { return Ref<IRow>(source_.next()); }

private:
    Source source_;
};

// The same delivering features; its rows are those features.
template <class Source>
class FeatureCursorOver final : public ICursor, public IFeatureCursor {
public:
    explicit FeatureCursorOver(Source source) : source_(std::move(source)) {}
    Ref<IRow> NextRow() override { return Ref<IRow>(source_.next()); }
    Ref<IFeature> NextFeature() override { return Ref<IFeature>(source_.next()); }
    Variant InsertFeature(const Ref<IFeatureBuffer>&) override {
        raiseHost(err::kHostFailure, "A read cursor cannot insert features");
    }
    void Flush() override {}

private:
    Source source_;
};

}  // namespace host
