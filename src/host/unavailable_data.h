#pragma once
#include <string>

#include "host/ref.h"

namespace host {

// The line a layer or table whose source could not be opened gives with the 91 its data (nothing)
// fails with: `kind` ("layer", "table") and name, the source as the map holds it, and what the
// user can do about it.
std::string unavailableDataLine(const std::string& kind, const std::string& name,
                                const std::string& source);

// The feature class or table of such a layer or table: nothing, as the tool expects, that names
// them when it is used.
template <class T>
Ref<T> unavailableData(const std::string& kind, const std::string& name,
                       const std::string& source) {
    return Ref<T>::nothingBecause(unavailableDataLine(kind, name, source));
}

}  // namespace host
