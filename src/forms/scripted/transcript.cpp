/*
 * Renders what happened during a script as text, one line per event. print() passes each event in
 * order to toString(), which picks the fields that belong to the event's kind and formats them
 * with quoted(), answerName() and describeStyle(). Titles, prompts and paths go through quoted(),
 * so a line break inside them cannot split an event over two lines.
 */
#include "forms/scripted/transcript.h"

#include "forms/runtime.h"
#include "forms/scripted/step.h"

namespace forms::scripted {

// Splits the style into bit groups and names each one. For 292 (256 + 32 + 4), the low four bits
// give 4, "YesNo"; the mask 0x70 leaves 32, "+Question"; and 0x300 leaves 256, shifted to 1,
// "+Default2".
std::string describeStyle(int style) {
    static const char* const kButtons[] = {"OKOnly",      "OKCancel", "AbortRetryIgnore",
                                           "YesNoCancel", "YesNo",    "RetryCancel"};
    const int buttons = style & 0x0F;
    // The mask allows 0 to 15 but the table has six names, so the check guards the array access.
    std::string text = buttons < 6 ? kButtons[buttons] : "Buttons" + std::to_string(buttons);
    switch (style & 0x70) {
        case 0:
            break;
        case kCriticalIcon:
            text += "+Critical";
            break;
        case kQuestionIcon:
            text += "+Question";
            break;
        case kExclamationIcon:
            text += "+Exclamation";
            break;
        case 64:
            text += "+Information";
            break;
        default:
            text += "+Icon" + std::to_string(style & 0x70);
    }
    // The stored number counts from zero and the text from one; the first button as default is
    // left unsaid.
    if (const int defaultButton = (style & 0x300) >> 8; defaultButton > 0) {
        text += "+Default" + std::to_string(defaultButton + 1);
    }
    // 0x37F joins the three masks above, so bits outside them still show: 128 gives "+128".
    if (const int rest = style & ~0x37F; rest != 0) text += "+" + std::to_string(rest);
    return text;
}

std::string toString(const Event& event) {
    switch (event.kind) {
        case Event::Kind::Show:
            return "show " + event.form;
        case Event::Kind::Step:
            return "> " + event.text;
        case Event::Kind::MsgBox:
            return "msgbox " + quoted(event.title) + " " + quoted(event.text) + " " +
                   describeStyle(event.style) + " -> " +
                   (event.answered ? answerName(event.value) : "(no answer)");
        case Event::Kind::Beep:
            return "beep";
        case Event::Kind::Pointer:
            return "pointer " + std::to_string(event.value) +
                   (event.value == kPointerHourglass ? " hourglass"
                    : event.value == kPointerDefault ? " default"
                                                     : "");
        case Event::Kind::Chooser:
            // The answered flag comes first, because an unanswered chooser has no path either and
            // would otherwise read as a cancel.
            return "chooser " + quoted(event.title) + " " + quoted(event.filter) + " name " +
                   quoted(event.fileName) + " -> " +
                   (!event.answered ? std::string("(no answer)")
                    : event.path    ? quoted(*event.path)
                                    : std::string("cancel"));
        case Event::Kind::Report:
            return "report " + quoted(event.text);
        case Event::Kind::End:
            return "end " + event.form + ": " + event.text;
    }
    return {};
}

void print(std::ostream& out, const Transcript& transcript) {
    for (const Event& event : transcript) out << toString(event) << '\n';
}

}  // namespace forms::scripted
