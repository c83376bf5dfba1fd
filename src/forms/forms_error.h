#pragma once
#include <cstdint>
#include <string>

namespace forms {

// Failures of the forms run time, numbered as its run-time errors are.
namespace err {
inline constexpr std::int32_t kInvalidArgument = 5;
inline constexpr std::int32_t kNoSuchArrayElement = 340;
inline constexpr std::int32_t kInvalidPropertyValue = 380;
inline constexpr std::int32_t kInvalidPropertyIndex = 381;
inline constexpr std::int32_t kAlreadyShownModally = 400;
inline constexpr std::int32_t kUnsupportedProperty = 438;
inline constexpr std::int32_t kChooserCancelled = 32755;
}  // namespace err

// Throws a host::HostError with the forms run time as its source.
[[noreturn]] void raise(std::int32_t number, const std::string& description);

}  // namespace forms
