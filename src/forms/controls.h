#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/control.h"

namespace forms {

// A control with a caption, which a load returns to its design text.
class CaptionedControl : public Control {
public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value) { assign(caption_, std::move(value), Property::Caption); }

protected:
    using Control::Control;
    void saveDesign() override;
    void restoreDesign() override;

private:
    std::string caption_, designCaption_;
};

class Label : public CaptionedControl {
public:
    Label(Parent parent, std::string name, std::int16_t index = -1);
};

// A frame groups controls; disabling or hiding it puts every control inside out of the user's
// reach.
class Frame : public CaptionedControl {
public:
    Frame(Parent parent, std::string name, std::int16_t index = -1);

    // The controls directly inside, in the order of their creation.
    const std::vector<Control*>& Controls() const { return children_; }

private:
    friend class Control;

    std::vector<Control*> children_;
};

class CommandButton : public CaptionedControl {
public:
    CommandButton(Parent parent, std::string name, std::int16_t index = -1);
};

// Option buttons of one container are exclusive: setting one unsets the others there.
class OptionButton : public CaptionedControl {
public:
    OptionButton(Parent parent, std::string name, std::int16_t index = -1);

    bool Value() const { return value_; }
    void SetValue(bool value);

    // The user's click sets the option, then runs the click handler.
    void userClick() override;

protected:
    void saveDesign() override;
    void restoreDesign() override;

private:
    bool value_ = false, designValue_ = false;
};

// A drop-down list: the user picks one of its entries and cannot type.
class ComboBox : public Control {
public:
    ComboBox(Parent parent, std::string name, std::int16_t index = -1);

    // Fails with 381 outside 0 to ListCount - 1.
    const std::string& List(std::int16_t index) const;
    std::int16_t ListCount() const { return static_cast<std::int16_t>(items_.size()); }
    // The chosen entry's position; -1 when nothing is chosen.
    std::int16_t ListIndex() const { return listIndex_; }
    // Fails with 380 outside -1 to ListCount - 1.
    void SetListIndex(std::int16_t index);
    // Appends the entry; with an index (0 to ListCount) inserts it there, else fails with 5.
    // The chosen entry stays chosen.
    void AddItem(const std::string& item);
    void AddItem(const std::string& item, std::int16_t index);
    // Removes every entry; nothing is chosen afterwards.
    void Clear();
    // The chosen entry's text; empty when nothing is chosen.
    std::string Text() const;

    // The user's pick of entry `index`: sets ListIndex, then runs the click handler.
    void userPick(std::int16_t index);

protected:
    void saveDesign() override;
    void restoreDesign() override;

private:
    std::vector<std::string> items_, designItems_;
    std::int16_t listIndex_ = -1, designListIndex_ = -1;
};

// A single-line text box. A locked box still reports key presses, but the user cannot edit it.
class TextBox : public Control {
public:
    TextBox(Parent parent, std::string name, std::int16_t index = -1);

    const std::string& Text() const { return text_; }
    void SetText(std::string value) { assign(text_, std::move(value), Property::Text); }
    bool Locked() const { return locked_; }
    void SetLocked(bool value) { assign(locked_, value, Property::Locked); }

    // The key-press handler: gets the key's character code and may change it; 0 drops the key.
    std::function<void(std::int16_t& keyAscii)> onKeyPress;

    // A key with a character code: runs the key-press handler, then applies what is left of the
    // key to an unlocked box (a character goes at the end of the text, backspace takes the last
    // one away, control codes change nothing).
    void userKeyPress(std::int16_t keyAscii);
    // An edit that produces no character code (delete key, paste): changes the text of an
    // unlocked box and runs no handler.
    void userEdit(std::string text);

protected:
    void saveDesign() override;
    void restoreDesign() override;

private:
    std::string text_, designText_;
    bool locked_ = false, designLocked_ = false;
};

}  // namespace forms
