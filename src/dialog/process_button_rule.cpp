/*
 * Decides whether the run may start by testing the dialog's choices in a fixed order and returning
 * the first obstacle as text, where an empty text enables the Process button.
 */
#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"

std::string frmQuorvane::processBlockedBecause() const {
    if (!optSelected.Value() && !optAllRecs.Value()) return "neither record option is set";
    if (txtLine.Text().empty()) return "the output path is empty";
    std::int16_t p[6];
    for (std::int16_t i = 0; i < 6; ++i) p[i] = cmbField(i).ListIndex();
    for (std::int16_t i : {0, 1, 3, 4}) {
        if (p[i] == -1) return lblFromTo(i).Caption() + " has no field chosen";
    }
    // Position 0 is the "none" entry and -1 means nothing picked; neither counts as a Z source, so
    // the Z lists may stay untouched.
    const bool fromZ = p[2] > 0;
    const bool toZ = p[5] > 0;
    if (!fromZ && !toZ && p[0] == p[3] && p[1] == p[4])
        return "the line would start and end at the same planar point";
    if (fromZ != toZ) return "only one end has a Z source";
    if (p[0] == p[3] && p[1] == p[4] && p[2] == p[5])
        return "the line would start and end at the same point in space";
    return "";
}

void frmQuorvane::EnableProcessButton() {
    errors::Procedure here("EnableProcessButton ", __FILE__, errors::Raise);
    here.run([&] { STEP cmdProcess.SetEnabled(processBlockedBecause().empty()); });
}
