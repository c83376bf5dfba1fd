#pragma once
#include <string>

namespace forms {
class Form;
}

namespace app {

// A text the forms layer wrote with the names of the dialog's controls ("cmbField(4) has no
// entry …", "optSelected is inside frmRecs, which is disabled"), in the words the dialog shows:
// a list or text box by the label above it ("To Y"), any other control by its caption
// ("Selected Records"), each in quotes. Names the form does not hold stay as they are.
std::string inDialogWords(const forms::Form& form, const std::string& text);

}  // namespace app
