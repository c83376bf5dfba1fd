#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "forms/runtime.h"
#include "host/variant.h"

// The error chain: every procedure hands its failure to HandleTheError, which either reports it
// (a procedure that the host or the forms run time calls directly) or raises it to the caller
// with the procedure's location put in front of the description.
namespace ErrorHandling {

// What the chain keeps, for the length of the run context it works in (host/run_context.h).
struct ModuleState final : host::IToolState {
    // True while a raised failure travels up and its description already holds the formatted
    // number-and-description block.
    bool bAlreadyFormatted = false;
    // The external error report viewer, created on the first report in mode 4 and then kept.
    std::shared_ptr<forms::IErrorViewer> pErrorViewer;
};

// The state of the run context in force, made there on first use.
ModuleState& moduleState();

inline constexpr std::int32_t kReportToViewer = 4;

// Reports (bReportHere) or raises a failure; raising throws host::HostError with the same number
// and source. Arguments 7 to 10 are reserved: the callers pass 0.
void HandleTheError(bool bReportHere, const std::string& sLocation, std::int32_t lNumber,
                    const std::string& sSource, const std::string& sDescription, std::int32_t lMode,
                    std::int32_t lReserved, const host::Variant& vReserved1,
                    const host::Variant& vReserved2, const host::Variant& vReserved3);

// "Line : " and the number, or the empty text for line 0.
std::string GetTheLineText(std::int32_t line);

void ShowTheErrorBox(const std::string& sLocation, const std::string& sDescription);
void SendTheErrorToViewer(const std::string& sLocation, const std::string& sDescription);

}  // namespace ErrorHandling
