/*
 * Rewrites a message that uses the controls' code names so that it shows their captions instead.
 * Each call builds a table of code names and quoted captions from the form, then copies the text
 * from left to right, swapping each whole name it finds in the table. A control without a caption
 * is not in the table, so its name passes through unchanged.
 */
#include "app/dialog_words.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "forms/controls.h"
#include "forms/form.h"

namespace app {
namespace {

// The label that names a control with no caption of its own, by the dialog's layout: each list
// and the output box sit under one label, the field lists under the element of the same index.
constexpr std::pair<const char*, const char*> kLabelOf[] = {
    {"cmbLayers", "lblInputs"}, {"cmbField", "lblFromTo"}, {"txtLine", "lblOutput"}};

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A control listed in kLabelOf takes the caption of the label with its own index, any other
// control its own caption. A null label, a control without a caption and a caption of spaces alone
// all give "", which keeps the control out of the word table.
std::string shownName(const forms::Form& form, const forms::Control& control) {
    const forms::Control* named = &control;
    for (const auto& [name, label] : kLabelOf) {
        if (control.Name() == name) named = form.findControl(label, control.Index());
    }
    const auto* captioned = dynamic_cast<const forms::CaptionedControl*>(named);
    const std::string caption = captioned ? trimmed(captioned->Caption()) : "";
    return caption.empty() ? "" : "\"" + caption + "\"";
}

bool partOfName(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

std::string inDialogWords(const forms::Form& form, const std::string& text) {
    std::vector<std::pair<std::string, std::string>> words;
    for (const forms::Control* control : form.Controls()) {
        std::string shown = shownName(form, *control);
        if (!shown.empty()) words.emplace_back(control->displayName(), std::move(shown));
    }
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const bool starts = i == 0 || !partOfName(text[i - 1]);
        // With optSelected in the table, optSelected2 stays as it is. The "(" test stops a bare
        // name from matching the front of an indexed one such as cmbField(4).
        const auto word =
            !starts ? words.end() : std::find_if(words.begin(), words.end(), [&](const auto& w) {
                const std::size_t end = i + w.first.size();
                return text.compare(i, w.first.size(), w.first) == 0 &&
                       (end == text.size() || (!partOfName(text[end]) && text[end] != '('));
            });
        if (word != words.end()) {
            result += word->second;
            i += word->first.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

}  // namespace app
