/*
 * Registers each control with its form and, if it has one, its frame, and passes property changes
 * to a single listener. Setters store a value and notify only when it differs, so repeating a
 * value is silent. A design restore replaces the whole state first and then announces the
 * differences. The setters here run no click handler; userClick does.
 */
#include "forms/control.h"

#include <algorithm>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/forms_error.h"

namespace forms {

Parent::Parent(Frame& frame) : form_(&frame.form()), frame_(&frame) {}

// Both lists receive the address while only the base part exists, so virtual calls made from here
// would not yet reach the derived class.
Control::Control(Parent parent, std::string name, std::int16_t index)
    : form_(&parent.form()), container_(parent.frame()), name_(std::move(name)), index_(index) {
    form_->controls_.push_back(this);
    if (container_) container_->children_.push_back(this);
}

Control::~Control() {
    // Members die before their form and frames are declared before what they hold, so both
    // lists are still there.
    std::erase(form_->controls_, this);
    if (container_) std::erase(container_->children_, this);
}

std::string Control::displayName() const {
    return index_ < 0 ? name_ : name_ + "(" + std::to_string(index_) + ")";
}

void Control::SetEnabled(bool value) { assign(state_.enabled, value, Property::Enabled); }

void Control::SetVisible(bool value) { assign(state_.visible, value, Property::Visible); }

// A negative size fails before anything is stored, while left and top may be negative. The four
// values go in together, so the listener hears one Position change.
void Control::Move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) {
        raise(err::kInvalidPropertyValue, "Invalid property value (size of " + displayName() + ")");
    }
    if (left == state_.left && top == state_.top && width == state_.width &&
        height == state_.height) {
        return;
    }
    state_.left = left;
    state_.top = top;
    state_.width = width;
    state_.height = height;
    changed(Property::Position);
}

// Walks outwards from the nearest frame and returns the first obstacle. A button in a hidden frame
// inside a disabled one reports the hidden frame.
std::string Control::unreachableReason() const {
    if (!form_->Loaded()) return "form " + form_->Name() + " is not loaded";
    if (!Visible()) return displayName() + " is not visible";
    if (!Enabled()) return displayName() + " is disabled";
    for (const Frame* frame = container_; frame; frame = frame->Container()) {
        const std::string inside = displayName() + " is inside " + frame->displayName();
        if (!frame->Visible()) return inside + ", which is not visible";
        if (!frame->Enabled()) return inside + ", which is disabled";
    }
    return {};
}

void Control::userClick() {
    if (onClick) onClick();
}

void Control::changed(Property property) {
    if (listener_) listener_(*this, property);
}

void Control::saveDesign() { design_ = state_; }

void Control::restoreDesign() {
    // The old state is kept for comparison because a listener called below must already find the
    // complete design state.
    const State before = state_;
    state_ = design_;
    if (before.enabled != state_.enabled) changed(Property::Enabled);
    if (before.visible != state_.visible) changed(Property::Visible);
    if (before.left != state_.left || before.top != state_.top || before.width != state_.width ||
        before.height != state_.height) {
        changed(Property::Position);
    }
}

void raiseNoArrayElement(const std::string& name, std::int16_t index) {
    raise(err::kNoSuchArrayElement,
          "Control array element '" + std::to_string(index) + "' doesn't exist (" + name + ")");
}

}  // namespace forms
