#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "forms/qt/window_owner.h"
#include "forms/runtime.h"

namespace forms::qt {

// The forms run time in real windows (Qt Widgets): message boxes, the save-file chooser, the
// error report viewer and modal forms. It needs a QApplication while it is in use.
class QtRuntime : public Runtime {
public:
    // `mainWindow`: the host's main window, which owns a new window when no window of the
    // program is modal or active (a host whose windows the platform does not activate, such as
    // QGIS under a bare X server); it is forgotten when it is destroyed.
    explicit QtRuntime(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
    ~QtRuntime() override;

    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    void Beep() override;
    // Any pointer but the default overrides the cursor in every window of the program.
    void SetMousePointer(int pointer) override;
    int MousePointer() const override { return pointer_; }
    std::shared_ptr<IErrorViewer> CreateErrorViewer() override;
    std::optional<std::string> ChooseFile(const FileChooserRequest& request) override;
    // Loads the form unless it is loaded (a failure of the load passes on and no window opens),
    // then shows it in a modal window until it unloads.
    void ShowModal(Form& form) override;

private:
    QWidget* owner() const { return ownerWindow(mainWindow_.data()); }

    QPointer<QWidget> mainWindow_;
    int pointer_ = kPointerDefault;
    bool overriding_ = false;
};

}  // namespace forms::qt
