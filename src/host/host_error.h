#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace host {

// The failure value that travels through the tool: number, source and description. Platform
// failures carry negative numbers; run-time failures of the language layer use the classic ones.
class HostError : public std::runtime_error {
public:
    HostError(std::int32_t number, std::string source, std::string description);

    std::int32_t number() const { return number_; }
    const std::string& source() const { return source_; }
    const std::string& description() const { return description_; }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
};

namespace err {
// Run-time errors of the language layer.
inline constexpr std::int32_t kInvalidArgument = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kObjectNotSet = 91;
inline constexpr std::int32_t kInvalidUseOfNull = 94;
// Platform errors: large negative numbers.
inline constexpr std::int32_t kHostFailure = -2147467259;
inline constexpr std::int32_t kHostInvalidArgument = -2147024809;
inline constexpr std::int32_t kHostClassNotRegistered = -2147221164;
inline constexpr std::int32_t kHostFileExists = -2147220969;
}  // namespace err

// A readable name for a type of the host layer ("IPoint"), from its mangled name.
std::string typeName(const char* mangled);

// Shorthands for the failures raised all over the host layer. `why`, when given, is a line of
// its own under the description.
[[noreturn]] void raiseObjectNotSet(const std::string& what, const std::string& why = "");
[[noreturn]] void raiseTypeMismatch(const std::string& what);
[[noreturn]] void raiseHost(std::int32_t number, const std::string& description);
// `index` as a position among `count` items; 9 ("Subscript out of range: WHAT 5 of 3") when it
// is outside them.
std::size_t checkedIndex(std::int32_t index, std::size_t count, const char* what);

}  // namespace host
