/*
 * Turns a failure caught by run into one HandleTheError call; with Flag::Raise that call throws
 * out of run's catch clause, so the statement after run is not reached.
 */
#include "errors/procedure.h"

#include "errors/error_handling.h"

namespace errors {

std::string Procedure::location() const {
    return std::string(name_) + source_ + " " + ErrorHandling::GetTheLineText(line_);
}

void Procedure::handle(std::int32_t number, const std::string& source,
                       const std::string& description) {
    const host::Variant zero(std::int16_t{0});
    ErrorHandling::HandleTheError(flag_ == Flag::Report, location(), number, source, description,
                                  ErrorHandling::kReportToViewer, 0, zero, zero, zero);
}

}  // namespace errors
