#pragma once
#include <string>

#include "forms/runtime.h"

namespace forms::qt {

// The error report viewer of real windows: told True, it shows the report it holds in a modal
// window, in a read-only fixed-pitch text box that keeps the report's lines.
class ReportViewer : public IErrorViewer {
public:
    void SetReportText(const std::string& text) override { text_ = text; }
    void Show(bool value) override;

private:
    std::string text_;
};

}  // namespace forms::qt
