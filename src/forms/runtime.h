#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/run_context.h"

namespace forms {

class Form;

// Message-box styles and answers, as the forms run time numbers them.
enum MsgBoxStyle : int {
    kOkOnly = 0,
    kYesNo = 4,
    kCriticalIcon = 16,
    kQuestionIcon = 32,
    kExclamationIcon = 48,
};
enum MsgBoxResult : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// Screen mouse pointers.
enum MousePointerValue : int { kPointerDefault = 0, kPointerHourglass = 11 };

// The external error report viewer: it takes one complete report text, then True.
class IErrorViewer {
public:
    virtual ~IErrorViewer() = default;
    virtual void SetReportText(const std::string& text) = 0;
    virtual void Show(bool value) = 0;
};

// What a file chooser is asked to show.
struct FileChooserRequest {
    std::string title;
    std::string filter;    // "Shape (*.shp)|*.shp"
    std::string fileName;  // the name it opens with (the one chosen last)
};

// Ends a modal show that a scripted user cannot go on with (no queued answer for a box or
// chooser, or a step the dialog refuses). It is deliberately no std::exception: the error chain
// of the tool lets it pass untouched.
struct ScriptEnded {
    std::string reason;
};

// The services of the forms run time that the tool uses besides its controls: the user interface
// of a run context.
class Runtime : public host::IUserInterface {
public:
    // A modal message box; returns the answer (kAnswerOk, kAnswerYes, kAnswerNo).
    virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
    virtual void Beep() = 0;
    virtual void SetMousePointer(int pointer) = 0;
    virtual int MousePointer() const = 0;
    // Creates the external error report viewer; fails with a host error when it cannot.
    virtual std::shared_ptr<IErrorViewer> CreateErrorViewer() = 0;
    // Shows the file chooser; the chosen full path, or nothing on cancel.
    virtual std::optional<std::string> ChooseFile(const FileChooserRequest& request) = 0;
    // Shows a form modally: loads it, runs until it is unloaded, returns.
    virtual void ShowModal(Form& form) = 0;
};

// The run time in use: the user interface of the run context in force, else a fresh one from the
// default maker, which that context then keeps. Throws std::logic_error when neither is there.
Runtime& runtime();

// Makes the run time of a context that has none. An implementation offers itself here, so that
// this interface depends on none of them.
void setDefaultRuntime(std::function<std::shared_ptr<Runtime>()> make);

}  // namespace forms
