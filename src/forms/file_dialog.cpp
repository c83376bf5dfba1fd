/*
 * Lets a form ask for a save path: ShowSave hands title, filter and last file name to the
 * runtime's chooser and stores an accepted path for the next use.
 */
#include "forms/file_dialog.h"

#include "forms/forms_error.h"
#include "forms/runtime.h"

namespace forms {

FileDialog::FileDialog(Parent parent, std::string name, std::int16_t index)
    : Control(parent, std::move(name), index) {
    // Names the base version because this class's own SetVisible raises.
    Control::SetVisible(false);
}

void FileDialog::SetEnabled(bool) {
    raise(err::kUnsupportedProperty,
          "Object doesn't support this property or method (" + displayName() + ".Enabled)");
}

void FileDialog::SetVisible(bool) {
    raise(err::kUnsupportedProperty,
          "Object doesn't support this property or method (" + displayName() + ".Visible)");
}

bool FileDialog::ShowSave() {
    const std::optional<std::string> chosen = runtime().ChooseFile({title_, filter_, fileName_});
    if (chosen) {
        fileName_ = *chosen;
        return true;
    }
    if (cancelError_) raise(err::kChooserCancelled, "Cancel was selected.");
    return false;
}

void FileDialog::saveDesign() {
    Control::saveDesign();
    design_ = {title_, filter_, fileName_, cancelError_};
}

void FileDialog::restoreDesign() {
    // The base restore writes its state directly, so it does not run into the raising setters
    // above.
    Control::restoreDesign();
    title_ = design_.title;
    filter_ = design_.filter;
    fileName_ = design_.fileName;
    cancelError_ = design_.cancelError;
}

}  // namespace forms
