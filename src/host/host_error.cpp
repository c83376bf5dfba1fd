/*
 * Builds the host's numbered errors and throws them from small helpers, so that number, source and
 * wording stay uniform. Object and type errors name "Quorvane" as their source; general and
 * subscript errors name "Quorvane.Host".
 */
#include "host/host_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace host {

// The base class is initialised first and copies the description, so moving it into the member
// afterwards is fine.
HostError::HostError(std::int32_t number, std::string source, std::string description)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

std::string typeName(const char* mangled) {
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> plain(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && plain ? plain.get() : mangled;
    // Only a leading "host::" goes: "N4host5PointE" becomes "Point", but a host type inside
    // template arguments keeps its prefix.
    if (name.rfind("host::", 0) == 0) name.erase(0, 6);
    return name;
}

void raiseObjectNotSet(const std::string& what, const std::string& why) {
    std::string description = "Object variable or With block variable not set (" + what + ")";
    // The error chain shows the description indented under its heading; the line goes with it.
    if (!why.empty()) description += "\r\n\t" + why;
    throw HostError(err::kObjectNotSet, "Quorvane", description);
}

void raiseTypeMismatch(const std::string& what) {
    throw HostError(err::kTypeMismatch, "Quorvane", "Type mismatch (" + what + ")");
}

void raiseHost(std::int32_t number, const std::string& description) {
    throw HostError(number, "Quorvane.Host", description);
}

std::size_t checkedIndex(std::int32_t index, std::size_t count, const char* what) {
    // With a count of 3, indexes 0 to 2 pass while -1 and 3 throw; a count of 0 refuses every
    // index.
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        throw HostError(err::kSubscriptOutOfRange, "Quorvane.Host",
                        "Subscript out of range: " + std::string(what) + " " +
                            std::to_string(index) + " of " + std::to_string(count));
    }
    return static_cast<std::size_t>(index);
}

}  // namespace host
