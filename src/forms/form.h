#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/control.h"

namespace forms {

// Why a form is asked whether it may unload.
enum UnloadReason : int {
    kUnloadFromControlMenu = 0,  // the user's close command on the window's system menu
    kUnloadFromCode = 1,         // the program's own Unload
};

// How a form is shown; only modal display exists.
enum ShowStyle : int { kModal = 1 };

// A window with its controls. A dialog derives from it, declares its controls as members (in the
// order the form enumerates them), sets their design state in its constructor, binds their
// handlers and overrides the event hooks.
class Form {
public:
    using ChangeListener = std::function<void(Form&, Property)>;

    explicit Form(std::string name);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form() = default;

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return state_.caption; }
    void SetCaption(std::string value);
    // Whether the window has a system menu with close, minimise and maximise buttons.
    bool ControlBox() const { return state_.controlBox; }
    void SetControlBox(bool value);
    // The client area in twips.
    std::int32_t ClientWidth() const { return state_.clientWidth; }
    std::int32_t ClientHeight() const { return state_.clientHeight; }
    void SetClientSize(std::int32_t width, std::int32_t height);

    // Every control, frames' contents included, in the order of creation.
    const std::vector<Control*>& Controls() const { return controls_; }
    // The control of that name and array index (-1 for a control that is no element); nullptr
    // when there is none.
    Control* findControl(const std::string& name, std::int16_t index = -1) const;

    bool Loaded() const { return loaded_; }
    // Loads the form without showing it: controls return to their design state, then the load
    // event runs. A failure of the load event leaves the form unloaded and passes on. Nothing
    // happens when the form is loaded already.
    void Load();
    // Shows the form modally through the forms runtime; returns once the runtime is done with
    // it. Fails with 400 when the form is already shown, with 5 for a style other than kModal.
    void Show(int style = kModal);
    // The program's unload: close query with reason kUnloadFromCode, then the unload event. A
    // failure in either passes on and leaves the form loaded.
    void Unload();
    // The user's close command from the window's system menu (also the close key combination):
    // close query with reason kUnloadFromControlMenu, which may refuse it. True when the form
    // unloaded.
    bool userClose();

    // One listener (the window that shows the form); nullptr detaches it.
    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

protected:
    virtual void onLoad() {}
    // Set `cancel` to nonzero to keep the form loaded.
    virtual void onQueryUnload(std::int16_t& /*cancel*/, int /*reason*/) {}
    virtual void onUnload() {}

private:
    friend class Control;

    struct State {
        std::string caption;
        bool controlBox = true;
        std::int32_t clientWidth = 0, clientHeight = 0;
    };

    bool unload(int reason);
    void changed(Property property);
    void saveDesign();
    void restoreDesign();

    std::string name_;
    State state_, design_;
    bool designSaved_ = false;
    bool loaded_ = false;
    bool unloading_ = false;
    bool shown_ = false;
    std::vector<Control*> controls_;
    ChangeListener listener_;
};

}  // namespace forms
