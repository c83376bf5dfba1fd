/*
 * Builds the sentence for a source that would not open, passing the source through withoutPassword
 * before it enters the text.
 */
#include "host/unavailable_data.h"

#include "host/connection_text.h"

namespace host {

std::string unavailableDataLine(const std::string& kind, const std::string& name,
                                const std::string& source) {
    return "The " + kind + " \"" + name + "\" is unavailable: its data could not be opened from " +
           withoutPassword(source) + ". Repair its source or remove it from the map.";
}

}  // namespace host
