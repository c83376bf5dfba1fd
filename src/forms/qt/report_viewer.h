#pragma once
#include <QPointer>
#include <QWidget>
#include <string>

#include "forms/runtime.h"

namespace forms::qt {

// The error report viewer of real windows: told True, it shows the report it holds in a modal
// window, in a read-only fixed-pitch text box that keeps the report's lines.
class ReportViewer : public IErrorViewer {
public:
    // `mainWindow` owns the window when no window of the program is modal or active.
    explicit ReportViewer(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
    void SetReportText(const std::string& text) override { text_ = text; }
    void Show(bool value) override;

private:
    QPointer<QWidget> mainWindow_;
    std::string text_;
};

}  // namespace forms::qt
