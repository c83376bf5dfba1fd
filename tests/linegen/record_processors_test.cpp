/*
 * Runs ProcessTheTableRecords over a cursor with no rows, into an output whose Flush raises, and
 * checks that the error reaches the caller with its number and text intact and a trace line added.
 * One fake object plays both the feature class and its insert cursor, so the test can count
 * flushes on the object it passed in.
 */
#include "linegen/record_processors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/field_objects.h"
#include "host/fields.h"
#include "host/host_error.h"
#include "host/layers.h"
#include "host/table.h"

namespace {

using host::Ref;

// An output whose last write fails only when it is flushed, as a full disk does.
class FailingWrite : public host::IFeatureClass, public host::IFeatureCursor {
public:
    Ref<host::IFields> Fields() const override { return std::make_shared<host::Fields>(); }
    std::int32_t FindField(const std::string&) const override { return -1; }
    std::string AliasName() const override { return "out"; }
    host::GeometryKind ShapeType() const override { return host::kGeometryPolyline; }
    std::int32_t FeatureCount(const Ref<host::IQueryFilter>&) const override { return 0; }
    Ref<host::IFeatureCursor> Search(const Ref<host::IQueryFilter>&, bool) override {
        return nullptr;
    }
    Ref<host::IFeatureBuffer> CreateFeatureBuffer() override { return nullptr; }
    // The aliasing constructor returns a cursor pointer to this same object that shares ownership
    // with the test's own pointer, so self must be set before the run.
    Ref<host::IFeatureCursor> Insert(bool) override {
        return std::shared_ptr<host::IFeatureCursor>(self.lock(), this);
    }
    Ref<host::IFeature> NextFeature() override { return nullptr; }
    host::Variant InsertFeature(const Ref<host::IFeatureBuffer>&) override { return {}; }
    void Flush() override {
        ++flushes;
        host::raiseHost(host::err::kHostFailure, "No space left on device");
    }

    // Weak, because a shared pointer to itself would keep the object alive for ever.
    std::weak_ptr<FailingWrite> self;
    int flushes = 0;
};

class NoRows : public host::ICursor {
public:
    Ref<host::IRow> NextRow() override { return nullptr; }
};

TEST(RecordProcessors, AWriteThatFailsAtTheEndIsRaisedNotLost) {
    auto out = std::make_shared<FailingWrite>();
    out->self = out;
    const linegen::CoordinateChoices choices{{"X", "Y", "[None]", "X2", "Y2", "[None]"}, false};
    try {
        linegen::ProcessTheTableRecords(out, {}, std::make_shared<NoRows>(), choices, {});
        FAIL() << "the failed flush must be raised";
    } catch (const host::HostError& e) {
        // The number must survive the added trace text, since callers tell errors apart by it.
        EXPECT_EQ(e.number(), host::err::kHostFailure);
        EXPECT_NE(
            e.description().find("\tProcessTheTableRecords src/linegen/record_processors.cpp"),
            std::string::npos)
            << e.description();
        EXPECT_NE(e.description().find("No space left on device"), std::string::npos);
    }
    // One flush exactly: the run reaches it even with no rows, and does not repeat it after the
    // failure.
    EXPECT_EQ(out->flushes, 1);
}

}  // namespace
