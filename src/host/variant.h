#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace host {

// An OLE automation date: days since 1899-12-30, the time as the fraction.
struct Date {
    double serial = 0;
    bool operator==(const Date&) const = default;
};

// The value of a field or a setting: empty, null, a number, text or a date.
class Variant {
public:
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // A 64-bit integer keeps every digit a wide integer column holds; a double would not.
    using Value = std::variant<Empty, Null, bool, std::int16_t, std::int32_t, std::int64_t, float,
                               double, std::string, Date>;

    Variant() = default;
    Variant(Empty) {}
    Variant(Null n) : v_(n) {}
    Variant(bool b) : v_(b) {}
    Variant(std::int16_t i) : v_(i) {}
    Variant(std::int32_t i) : v_(i) {}
    Variant(std::int64_t i) : v_(i) {}
    Variant(float f) : v_(f) {}
    Variant(double d) : v_(d) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(Date d) : v_(d) {}

    static Variant null() { return Variant(Null{}); }

    bool isEmpty() const { return std::holds_alternative<Empty>(v_); }
    bool isNull() const { return std::holds_alternative<Null>(v_); }
    bool isNumeric() const;  // bool, integer or floating point
    const Value& value() const { return v_; }

    // The standard conversion to double: empty is 0, True is -1, text must read as a number
    // (13 otherwise), null fails with 94.
    double toDouble() const;
    // The standard conversion to a 32-bit integer, rounding half to even (6 on overflow).
    std::int32_t toLong() const;
    // The same to a 64-bit integer; integers and integer text convert exactly.
    std::int64_t toLongLong() const;
    // The standard conversion to text: numbers in their shortest exact form, null fails with 94.
    std::string toText() const;

    bool operator==(const Variant&) const = default;

private:
    Value v_;
};

}  // namespace host
