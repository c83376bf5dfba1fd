/*
 * Turns a forms failure number and its description into a thrown host::HostError.
 */
#include "forms/forms_error.h"

#include "host/host_error.h"

namespace forms {

void raise(std::int32_t number, const std::string& description) {
    throw host::HostError(number, "Quorvane.Forms", description);
}

}  // namespace forms
