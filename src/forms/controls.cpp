/*
 * Implements the control kinds on top of Control: each keeps its own values beside a design copy
 * that saveDesign fills and restoreDesign puts back, calling the base version first. Values
 * changed in code reach the listener through assign. User actions go through the same setters and
 * then, for options and lists, run the click handler; a text box runs its key handler before the
 * text changes.
 */
#include "forms/controls.h"

#include <limits>

#include "forms/form.h"
#include "forms/forms_error.h"

namespace forms {
namespace {

constexpr std::int16_t kBackspace = 8;

// A character code as UTF-8; codes of the surrogate range stand for no character of their own.
void appendCharacter(std::string& text, std::int16_t keyAscii) {
    // The cast maps a negative key code to the upper half of the 16-bit range, so -1 becomes
    // 0xFFFF. Code 233 (0xE9) takes the two-byte branch and appends 0xC3 0xA9; code 0x20AC takes
    // three bytes, 0xE2 0x82 0xAC.
    const auto code = static_cast<std::uint16_t>(keyAscii);
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0xD800 || code > 0xDFFF) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Drops trailing UTF-8 continuation bytes (10xxxxxx) and then the lead byte, so a multi-byte
// character goes as a whole. Empty text stays empty.
void eraseLastCharacter(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty()) text.pop_back();
}

}  // namespace

void CaptionedControl::saveDesign() {
    Control::saveDesign();
    designCaption_ = caption_;
}

void CaptionedControl::restoreDesign() {
    Control::restoreDesign();
    SetCaption(designCaption_);
}

Label::Label(Parent parent, std::string name, std::int16_t index)
    : CaptionedControl(parent, std::move(name), index) {}

Frame::Frame(Parent parent, std::string name, std::int16_t index)
    : CaptionedControl(parent, std::move(name), index) {}

CommandButton::CommandButton(Parent parent, std::string name, std::int16_t index)
    : CaptionedControl(parent, std::move(name), index) {}

OptionButton::OptionButton(Parent parent, std::string name, std::int16_t index)
    : CaptionedControl(parent, std::move(name), index) {}

// Clears the other options of the same container before setting this one, so the listener is not
// told of the new choice while the old one is still on. Options directly on the form share the
// null container and form one group. Passing false touches no other option and can leave the group
// without a choice.
void OptionButton::SetValue(bool value) {
    if (value) {
        for (Control* other : form().Controls()) {
            auto* option = dynamic_cast<OptionButton*>(other);
            if (option && option != this && option->Container() == Container()) {
                option->assign(option->value_, false, Property::Value);
            }
        }
    }
    assign(value_, value, Property::Value);
}

void OptionButton::userClick() {
    SetValue(true);
    Control::userClick();
}

void OptionButton::saveDesign() {
    CaptionedControl::saveDesign();
    designValue_ = value_;
}

void OptionButton::restoreDesign() {
    CaptionedControl::restoreDesign();
    // Not through SetValue: restoring one option must not unset another's design value.
    assign(value_, designValue_, Property::Value);
}

ComboBox::ComboBox(Parent parent, std::string name, std::int16_t index)
    : Control(parent, std::move(name), index) {}

const std::string& ComboBox::List(std::int16_t index) const {
    if (index < 0 || index >= ListCount()) {
        raise(err::kInvalidPropertyIndex, "Invalid property array index (" + displayName() +
                                              ".List(" + std::to_string(index) + "))");
    }
    return items_[static_cast<std::size_t>(index)];
}

void ComboBox::SetListIndex(std::int16_t index) {
    // -1 passes the check because it means that nothing is chosen.
    if (index < -1 || index >= ListCount()) {
        raise(err::kInvalidPropertyValue, "Invalid property value (" + displayName() +
                                              ".ListIndex = " + std::to_string(index) + ")");
    }
    assign(listIndex_, index, Property::ListIndex);
}

void ComboBox::AddItem(const std::string& item) { AddItem(item, ListCount()); }

void ComboBox::AddItem(const std::string& item, std::int16_t index) {
    // An index equal to ListCount appends. The size limit of 32767 keeps ListCount and the
    // positions within 16 bits.
    if (index < 0 || index > ListCount() ||
        ListCount() == std::numeric_limits<std::int16_t>::max()) {
        raise(err::kInvalidArgument, "Invalid procedure call or argument (" + displayName() +
                                         ".AddItem at " + std::to_string(index) + ")");
    }
    items_.insert(items_.begin() + index, item);
    changed(Property::List);
    // The chosen entry moves down with everything after the insert.
    if (listIndex_ >= index) {
        assign(listIndex_, static_cast<std::int16_t>(listIndex_ + 1), Property::ListIndex);
    }
}

void ComboBox::Clear() {
    if (!items_.empty()) {
        items_.clear();
        changed(Property::List);
    }
    assign(listIndex_, std::int16_t{-1}, Property::ListIndex);
}

std::string ComboBox::Text() const {
    return listIndex_ < 0 ? std::string() : items_[static_cast<std::size_t>(listIndex_)];
}

// Picking the entry that is already chosen changes nothing in SetListIndex but still runs the
// click handler. An index out of range fails before the handler runs.
void ComboBox::userPick(std::int16_t index) {
    SetListIndex(index);
    Control::userClick();
}

void ComboBox::saveDesign() {
    Control::saveDesign();
    designItems_ = items_;
    designListIndex_ = listIndex_;
}

void ComboBox::restoreDesign() {
    Control::restoreDesign();
    if (items_ != designItems_) {
        items_ = designItems_;
        changed(Property::List);
    }
    assign(listIndex_, designListIndex_, Property::ListIndex);
}

TextBox::TextBox(Parent parent, std::string name, std::int16_t index)
    : Control(parent, std::move(name), index) {}

void TextBox::userKeyPress(std::int16_t keyAscii) {
    // The handler gets the code by reference, so turning 97 into 65 types "A". The lock is tested
    // afterwards, so a locked box still runs the handler and a lock set by the handler applies to
    // this key.
    if (onKeyPress) onKeyPress(keyAscii);
    if (locked_ || keyAscii == 0) return;
    std::string text = text_;
    if (keyAscii == kBackspace) {
        // Negative codes are characters above 32767, hence the extra test. Other control codes
        // leave the copy unchanged, which makes SetText silent.
        eraseLastCharacter(text);
    } else if ((keyAscii >= 32 && keyAscii != 127) || keyAscii < 0) {
        appendCharacter(text, keyAscii);
    }
    SetText(std::move(text));
}

void TextBox::userEdit(std::string text) {
    if (!locked_) SetText(std::move(text));
}

void TextBox::saveDesign() {
    Control::saveDesign();
    designText_ = text_;
    designLocked_ = locked_;
}

void TextBox::restoreDesign() {
    Control::restoreDesign();
    // SetText ignores the lock, so the text comes back even when the box is locked at this point.
    SetText(designText_);
    SetLocked(designLocked_);
}

}  // namespace forms
