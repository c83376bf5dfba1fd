/*
 * Unwraps the input variant into the one kind a caller needs, through a template shared by both
 * kinds.
 */
#include "linegen/input_object.h"

namespace linegen {
namespace {

template <class T>
host::Ref<T> as(const InputObject& input, const char* what) {
    // Tested first, so that a missing choice raises the not-set error rather than a type mismatch.
    if (std::holds_alternative<std::monostate>(input)) host::raiseObjectNotSet("input");
    if (const auto* p = std::get_if<host::Ref<T>>(&input)) return *p;
    host::raiseTypeMismatch(std::string("the input is not a ") + what);
}

}  // namespace

host::Ref<host::IStandaloneTable> asStandaloneTable(const InputObject& input) {
    return as<host::IStandaloneTable>(input, "standalone table");
}

host::Ref<host::IFeatureLayer> asFeatureLayer(const InputObject& input) {
    return as<host::IFeatureLayer>(input, "feature layer");
}

}  // namespace linegen
