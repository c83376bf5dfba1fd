/*
 * Runs a form through load, modal show and unload, and notifies its listener of changes. The first
 * Load records the form's and controls' current values as the design state; later loads restore
 * them before onLoad runs. Closing from code and by the user share one path, where the close query
 * can refuse. Flags guard against showing or unloading a form that is already in the middle of it.
 */
#include "forms/form.h"

#include "forms/forms_error.h"
#include "forms/runtime.h"

namespace forms {
namespace {

// Resets a flag when the scope ends, by return or by exception.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

Form::Form(std::string name) : name_(std::move(name)) {}

void Form::SetCaption(std::string value) {
    if (state_.caption == value) return;
    state_.caption = std::move(value);
    changed(Property::Caption);
}

void Form::SetControlBox(bool value) {
    if (state_.controlBox == value) return;
    state_.controlBox = value;
    changed(Property::ControlBox);
}

void Form::SetClientSize(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) {
        raise(err::kInvalidPropertyValue, "Invalid property value (client size of " + name_ + ")");
    }
    if (state_.clientWidth == width && state_.clientHeight == height) return;
    state_.clientWidth = width;
    state_.clientHeight = height;
    changed(Property::ClientSize);
}

Control* Form::findControl(const std::string& name, std::int16_t index) const {
    for (Control* control : controls_) {
        if (control->Name() == name && control->Index() == index) return control;
    }
    return nullptr;
}

void Form::Load() {
    if (loaded_) return;
    if (designSaved_) {
        // The design is saved before the first onLoad and kept even if that fails, so the next
        // load undoes what the failed one changed.
        restoreDesign();
    } else {
        saveDesign();
        designSaved_ = true;
    }
    // Set before onLoad, so a Load called from inside it returns at once instead of recursing.
    loaded_ = true;
    changed(Property::Loaded);
    try {
        onLoad();
    } catch (...) {
        // A form whose load failed never opened; the next show loads it afresh.
        if (loaded_) {
            loaded_ = false;
            changed(Property::Loaded);
        }
        throw;
    }
}

void Form::Show(int style) {
    if (style != kModal) {
        raise(err::kInvalidArgument,
              "Invalid procedure call or argument (show style " + std::to_string(style) + ")");
    }
    if (shown_) raise(err::kAlreadyShownModally, "Form already displayed; can't show modally");
    // Covers the whole modal call, so the form can be shown again even after ShowModal throws.
    FlagScope shown(shown_);
    runtime().ShowModal(*this);
}

void Form::Unload() { unload(kUnloadFromCode); }

bool Form::userClose() { return unload(kUnloadFromControlMenu); }

bool Form::unload(int reason) {
    // An unload asked for while one is under way (from a close query, say) joins that one.
    if (!loaded_ || unloading_) return !loaded_;
    FlagScope unloading(unloading_);
    std::int16_t cancel = 0;
    onQueryUnload(cancel, reason);
    // Any nonzero cancel keeps the form loaded and skips onUnload.
    if (cancel != 0) return false;
    // Runs while the form still counts as loaded; if it throws, the form stays loaded and only the
    // unloading flag is reset.
    onUnload();
    loaded_ = false;
    changed(Property::Loaded);
    return true;
}

void Form::changed(Property property) {
    if (listener_) listener_(*this, property);
}

void Form::saveDesign() {
    design_ = state_;
    for (Control* control : controls_) control->saveDesign();
}

void Form::restoreDesign() {
    SetCaption(design_.caption);
    SetControlBox(design_.controlBox);
    SetClientSize(design_.clientWidth, design_.clientHeight);
    for (Control* control : controls_) control->restoreDesign();
}

}  // namespace forms
