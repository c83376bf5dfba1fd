#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class Form;
class Frame;

// What a control or form reports as changed, so that a window showing it can follow.
enum class Property {
    Enabled,
    Visible,
    Position,
    Caption,
    Text,
    Locked,
    Value,
    List,
    ListIndex,
    Picture,
    ClientSize,
    ControlBox,
    Loaded,
};

// Where a control sits: directly on a form, or inside one of the form's frames.
class Parent {
public:
    Parent(Form& form) : form_(&form) {}
    Parent(Frame& frame);

    Form& form() const { return *form_; }
    Frame* frame() const { return frame_; }

private:
    Form* form_;
    Frame* frame_ = nullptr;
};

// What every control has. A form declares its controls as members; declaration order is the
// order in which the form enumerates them.
//
// Setting a property in code runs no handler. A user's action (a scripted step, a window's
// signal) goes through the user* methods, which set the property and then run the handler.
class Control {
public:
    using ChangeListener = std::function<void(Control&, Property)>;

    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    const std::string& Name() const { return name_; }
    // The element's index in its control array; -1 for a control that is no element.
    std::int16_t Index() const { return index_; }
    // "cmbField(2)" for an array element, else the name.
    std::string displayName() const;
    Form& form() const { return *form_; }
    // The frame that holds the control; nullptr when it sits on the form itself.
    Frame* Container() const { return container_; }

    bool Enabled() const { return state_.enabled; }
    virtual void SetEnabled(bool value);
    bool Visible() const { return state_.visible; }
    virtual void SetVisible(bool value);

    // Position and size in twips, relative to the container's client area.
    std::int32_t Left() const { return state_.left; }
    std::int32_t Top() const { return state_.top; }
    std::int32_t Width() const { return state_.width; }
    std::int32_t Height() const { return state_.height; }
    void Move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

    // Why a user cannot act on the control now: its form is not loaded, or it or a frame around
    // it is disabled or hidden. Empty when the user can.
    std::string unreachableReason() const;

    // A user's click on the control; runs the click handler after what the click sets.
    virtual void userClick();

    // The click handler, bound by the form that declares the control.
    std::function<void()> onClick;

    // One listener (the window that shows the control); nullptr detaches it.
    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

protected:
    Control(Parent parent, std::string name, std::int16_t index);

    void changed(Property property);
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) return;
        field = std::move(value);
        changed(property);
    }

    // A load starts every control from what its form's constructor set (the design state);
    // each kind saves and restores its own properties on top of these.
    virtual void saveDesign();
    virtual void restoreDesign();

private:
    friend class Form;

    struct State {
        bool enabled = true;
        bool visible = true;
        std::int32_t left = 0, top = 0, width = 0, height = 0;
    };

    Form* form_;
    Frame* container_;
    std::string name_;
    std::int16_t index_;
    State state_, design_;
    ChangeListener listener_;
};

// Controls of one kind that share a name and differ by index, 0 to count - 1.
template <class T>
class ControlArray {
public:
    ControlArray(Parent parent, const std::string& name, std::int16_t count) {
        for (std::int16_t i = 0; i < count; ++i) {
            items_.push_back(std::make_unique<T>(parent, name, i));
        }
    }

    // Fails with 340 when no element has the index.
    T& operator()(std::int16_t index) const {
        if (index < 0 || index >= Count()) raiseNoElement(index);
        return *items_[static_cast<std::size_t>(index)];
    }
    std::int16_t Count() const { return static_cast<std::int16_t>(items_.size()); }

    // One click handler for every element, told the element's index.
    void setOnClick(const std::function<void(std::int16_t)>& handler) {
        for (auto& item : items_) {
            const std::int16_t index = item->Index();
            item->onClick = [handler, index] { handler(index); };
        }
    }

private:
    [[noreturn]] void raiseNoElement(std::int16_t index) const;

    std::vector<std::unique_ptr<T>> items_;
};

[[noreturn]] void raiseNoArrayElement(const std::string& name, std::int16_t index);

template <class T>
void ControlArray<T>::raiseNoElement(std::int16_t index) const {
    raiseNoArrayElement(items_.empty() ? std::string() : items_.front()->Name(), index);
}

}  // namespace forms
