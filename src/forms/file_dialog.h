#pragma once
#include <cstdint>
#include <string>

#include "forms/control.h"

namespace forms {

// The file chooser component of a form: no window of its own, so it is never visible and has no
// Enabled or Visible to set (both fail with 438). It keeps its file name from one use to the next.
class FileDialog : public Control {
public:
    FileDialog(Parent parent, std::string name, std::int16_t index = -1);

    const std::string& DialogTitle() const { return title_; }
    void SetDialogTitle(std::string value) { title_ = std::move(value); }
    // "Shape (*.shp)|*.shp": pairs of description and pattern, separated by "|".
    const std::string& Filter() const { return filter_; }
    void SetFilter(std::string value) { filter_ = std::move(value); }
    // The full path chosen last; the chooser opens with it.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string value) { fileName_ = std::move(value); }
    // Whether a cancel fails with 32755; by default a cancel is no error.
    bool CancelError() const { return cancelError_; }
    void SetCancelError(bool value) { cancelError_ = value; }

    void SetEnabled(bool value) override;
    void SetVisible(bool value) override;

    // Shows the save-file chooser through the forms runtime. True when a name was accepted (it is
    // then FileName), false on a cancel, which leaves FileName as it was; with CancelError set a
    // cancel fails with 32755 instead.
    bool ShowSave();

protected:
    void saveDesign() override;
    void restoreDesign() override;

private:
    struct State {
        std::string title, filter, fileName;
        bool cancelError = false;
    };

    std::string title_, filter_, fileName_;
    bool cancelError_ = false;
    State design_;
};

}  // namespace forms
