/*
 * Turns an error that climbs through nested procedures into one report with its call stack. At a
 * raising level HandleTheError puts that level's location above the text so far and throws again;
 * at a reporting level it shows the result in a message box or the viewer. The flag
 * bAlreadyFormatted, kept per run, tells outer levels that the number and description are already
 * in the text.
 */
#include "errors/error_handling.h"

#include "host/host_error.h"

namespace ErrorHandling {
namespace {
constexpr const char* CRLF = "\r\n";
constexpr const char* TAB = "\t";
}  // namespace

// The cast yields null when the run has no tool state or one of another type; a fresh ModuleState
// then takes its place. The reference is taken before the move, which empties the pointer.
ModuleState& moduleState() {
    host::RunContext& run = host::currentRun();
    if (auto* state = dynamic_cast<ModuleState*>(run.toolState.get())) return *state;
    auto made = std::make_shared<ModuleState>();
    ModuleState& state = *made;
    run.toolState = std::move(made);
    return state;
}

void HandleTheError(bool bReportHere, const std::string& sLocation, std::int32_t lNumber,
                    const std::string& sSource, const std::string& sDescription, std::int32_t lMode,
                    std::int32_t /*lReserved*/, const host::Variant& /*vReserved1*/,
                    const host::Variant& /*vReserved2*/, const host::Variant& /*vReserved3*/) {
    bool& bAlreadyFormatted = moduleState().bAlreadyFormatted;
    std::string description = sDescription;
    if (!bAlreadyFormatted) {
        description = std::string(CRLF) + "Error Number " + CRLF + TAB + std::to_string(lNumber) +
                      CRLF + "Description" + CRLF + TAB + sDescription + CRLF + CRLF;
    }
    if (bReportHere) {
        // Cleared before anything is shown, so the next error gets its own number and description.
        bAlreadyFormatted = false;
        if (lMode == kReportToViewer) {
            SendTheErrorToViewer(sLocation, description);
        } else {
            ShowTheErrorBox(sLocation, description);
        }
        return;
    }
    bAlreadyFormatted = true;
    // If B raises and its caller A reports, the text lists A above B, with the error itself below
    // both.
    throw host::HostError(lNumber, sSource, std::string(TAB) + sLocation + CRLF + description);
}

std::string GetTheLineText(std::int32_t line) {
    return line == 0 ? std::string() : "Line : " + std::to_string(line);
}

void ShowTheErrorBox(const std::string& sLocation, const std::string& sDescription) {
    forms::runtime().Beep();
    forms::runtime().MsgBox(
        std::string("An error has occured in the application.   Record the call stack sequence") +
            CRLF + "and the description of the error." + CRLF + CRLF +
            "Error Call Stack Sequence " + CRLF + TAB + sLocation + CRLF + sDescription,
        forms::kExclamationIcon | forms::kOkOnly, "Unexpected Program Error");
}

void SendTheErrorToViewer(const std::string& sLocation, const std::string& sDescription) {
    // A reference into the module state, so a viewer created here is kept and used again for later
    // errors of the same run.
    std::shared_ptr<forms::IErrorViewer>& pErrorViewer = moduleState().pErrorViewer;
    if (!pErrorViewer) pErrorViewer = forms::runtime().CreateErrorViewer();
    pErrorViewer->SetReportText(
        std::string("Record Call Stack Sequence - Bottom line is error line.") + CRLF + CRLF + TAB +
        sLocation + CRLF + sDescription);
    pErrorViewer->Show(true);
}

}  // namespace ErrorHandling
