/*
 * Checks the record and schema templates of the host against the smallest host that can
 * instantiate them. Schema lists an id, a shape for feature classes and one text attribute; Core
 * holds that schema with the words used in messages; Record answers the templates' questions about
 * id, attribute and shape. Row and Feature are both built on Record, so the tests see how
 * positions, ids and failures come out of the shared code, with no store or file behind them.
 */
#include "host/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "host/field_objects.h"
#include "host/field_schema.h"
#include "host/host_error.h"

namespace {

using host::ClassKind;
using host::SlotKind;
using host::Variant;

// A host of the least a host gives: a schema of one text attribute and records whose id and
// attribute are given.
struct Slot {
    SlotKind kind = SlotKind::Attribute;
    // Counts attribute columns, not field positions: "Name" is column 0 though it stands at
    // position 2 of a feature and 1 of a row.
    int column = -1;
};

class Schema final : public host::FieldSchema<Slot> {
public:
    // The order of the calls is the order of positions: leading fields first, then attributes, and
    // fix() last, once the list is whole.
    explicit Schema(ClassKind kind) : FieldSchema(kind) {
        addLeading(host::defaultIdName(kind), host::kGeometryPoint, nullptr);
        addAttribute(std::make_shared<host::Field>("Name", host::kFieldString),
                     {SlotKind::Attribute, 0});
        fix();
    }
};

struct Core {
    explicit Core(ClassKind kind) : schema_(kind) {}
    const Schema& schema() const { return schema_; }
    std::string context() const { return "layer stations"; }
    Schema schema_;
};

class Record : public host::RecordOver<Core, Record> {
public:
    Record(std::shared_ptr<Core> core, std::optional<std::int64_t> id)
        : RecordOver(std::move(core)), id_(id) {}
    void SetValue(std::int32_t, const Variant&) override {}

    // The -1 is only a filler, since -1 is also a possible id; idIsNull() is what tells a record
    // without an id.
    std::int64_t featureId() const { return id_.value_or(-1); }
    bool idIsNull() const { return !id_; }
    // The text carries the column it was asked for, so a test can see which slot a position led
    // to.
    Variant attributeValue(const Slot& slot, std::int32_t) const {
        return Variant("column " + std::to_string(slot.column));
    }
    host::Ref<host::IGeometry> shape() const { return nullptr; }
    void setShape(const host::Ref<host::IGeometry>&) {}

private:
    std::optional<std::int64_t> id_;
};

using Row = host::RowOver<Record>;
using Feature = host::FeatureOver<Record>;

// Held in 64 bits so that kMost + 1 and kLeast - 1 below are real values just outside the 32-bit
// range, not overflows in the test itself.
constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();

TEST(HostRecords, TheObjectIdIsA32BitIntegerOrAnOverflowNamingTheClass) {
    const struct {
        std::int64_t id;
        bool fits;
    } cases[] = {{0, true},
                 {7, true},
                 {kMost, true},
                 {kLeast, true},
                 {kMost + 1, false},
                 {kLeast - 1, false},
                 {std::numeric_limits<std::int64_t>::max(), false}};
    auto core = std::make_shared<Core>(ClassKind::Table);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Row row(core, c.id);
        if (c.fits) {
            EXPECT_EQ(row.OID(), c.id);
            EXPECT_EQ(row.Value(0), Variant(static_cast<std::int32_t>(c.id)));
            continue;
        }
        for (const bool byValue : {false, true}) {
            try {
                // Id and position 0 must fail alike. The casts give both arms of the conditional
                // the type void and drop the results.
                byValue ? static_cast<void>(row.Value(0)) : static_cast<void>(row.OID());
                ADD_FAILURE() << "no failure";
            } catch (const host::HostError& e) {
                EXPECT_EQ(e.number(), host::err::kOverflow);
                EXPECT_EQ(e.description(),
                          "Overflow: object id " + std::to_string(c.id) + " (layer stations)");
            }
        }
    }
    EXPECT_EQ(Row(core, std::nullopt).Value(0), Variant::null()) << "a record not stored yet";
}

TEST(HostRecords, PositionsAreTheIdThenShapeForAFeatureThenTheAttributes) {
    Feature feature(std::make_shared<Core>(ClassKind::FeatureClass), 3);
    EXPECT_EQ(feature.Value(0), Variant(std::int32_t{3}));
    EXPECT_EQ(feature.Value(1), Variant()) << "the shape's position holds no value";
    EXPECT_EQ(feature.Value(2), Variant("column 0"));
    Row row(std::make_shared<Core>(ClassKind::Table), 3);
    EXPECT_EQ(row.Value(1), Variant("column 0"));

    // A feature has positions 0 to 2 and a row 0 and 1, so 3 and 2 are each the first one past the
    // end. Only the first pair spells out its type; the braces after it take theirs from it.
    for (const auto& [record, bad] :
         {std::pair<const host::IRowBuffer*, std::int32_t>{&feature, -1},
          {&feature, 3},
          {&row, 2}}) {
        SCOPED_TRACE(bad);
        try {
            record->Value(bad);
            ADD_FAILURE() << "no failure";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.number(), host::err::kHostInvalidArgument);
            EXPECT_EQ(e.description(),
                      "No field at position " + std::to_string(bad) + " (the record has " +
                          std::to_string(record->Fields()->FieldCount()) + " fields)");
        }
    }
}

TEST(HostRecords, TheFieldListIsFixedAndFoundIgnoringCase) {
    const Core feature(ClassKind::FeatureClass), table(ClassKind::Table);
    const auto& fields = feature.schema().fields();
    ASSERT_EQ(fields->FieldCount(), 3);
    EXPECT_EQ(fields->Field(0)->Name(), "FID");
    EXPECT_EQ(fields->Field(0)->Type(), host::kFieldOID);
    EXPECT_FALSE(fields->Field(0)->IsNullable());
    EXPECT_EQ(fields->Field(1)->Name(), "Shape");
    EXPECT_EQ(fields->Field(1)->GeometryDef()->GeometryType(), host::kGeometryPoint);
    EXPECT_EQ(feature.schema().findField("nAME"), 2);
    // A leading part of a name is no match; the whole name has to agree, whatever its case.
    EXPECT_EQ(feature.schema().findField("Nam"), -1);
    EXPECT_EQ(table.schema().fields()->Field(0)->Name(), "OID");
    EXPECT_EQ(table.schema().findField("shape"), -1);
    try {
        fields->Field(3);
        ADD_FAILURE() << "no failure";
    } catch (const host::HostError& e) {
        EXPECT_EQ(e.number(), host::err::kSubscriptOutOfRange);
        // Positions count from 0, so asking for 3 in a list of 3 is the nearest miss.
        EXPECT_EQ(e.description(), "Subscript out of range: field 3 of 3");
    }
}

}  // namespace
