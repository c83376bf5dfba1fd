#include "dialog/frm_quorvane.h"
#include "errors/procedure.h"

void frmQuorvane::EnableProcessButton() {
    errors::Procedure here("EnableProcessButton ", __FILE__, errors::Raise);
    here.run([&] {
        STEP const bool optionSet = optSelected.Value() || optAllRecs.Value();
        STEP const bool pathGiven = !txtLine.Text().empty();
        std::int16_t p[6];
        for (std::int16_t i = 0; i < 6; ++i) {
            STEP p[i] = cmbField(i).ListIndex();
        }
        const bool fromZ = p[2] > 0;
        const bool toZ = p[5] > 0;
        bool enable = true;
        if (!optionSet) {
            enable = false;
        } else if (!pathGiven) {
            enable = false;
        } else if (p[0] == -1 || p[1] == -1 || p[3] == -1 || p[4] == -1) {
            enable = false;
        } else if (!fromZ && !toZ && p[0] == p[3] && p[1] == p[4]) {
            enable = false;  // start and end at the same planar point
        } else if (fromZ != toZ) {
            enable = false;  // a Z source at one end only
        } else if (p[0] == p[3] && p[1] == p[4] && p[2] == p[5]) {
            enable = false;  // start and end at the same point in space
        }
        STEP cmdProcess.SetEnabled(enable);
    });
}
