/*
 * Builds script steps and turns them into the one-line texts that tell a reader what a step does.
 * Each factory starts from a default Step, sets the kind and fills just the fields that kind uses,
 * leaving the rest at their defaults. describe() then switches on the kind and reads those same
 * fields back, so a factory and its case must change together. quoted() and answerName() supply
 * the parts of these lines and also serve the transcript.
 */
#include "forms/scripted/step.h"

#include "forms/runtime.h"
#include "host/shown_text.h"

namespace forms::scripted {

std::string Target::text() const {
    // Zero is a real array index, so "cmbField" with index 0 gives "cmbField(0)"; a negative index
    // means a control outside an array and gives the bare name.
    return index < 0 ? name : name + "(" + std::to_string(index) + ")";
}

Step Step::pick(Target target, std::int16_t position) {
    Step step;
    step.kind = Kind::Pick;
    step.target = std::move(target);
    step.position = position;
    return step;
}

Step Step::pickText(Target target, std::string entry) {
    Step step;
    step.kind = Kind::PickText;
    step.target = std::move(target);
    step.text = std::move(entry);
    return step;
}

Step Step::click(Target target) {
    Step step;
    step.kind = Kind::Click;
    step.target = std::move(target);
    return step;
}

Step Step::keyPress(Target target, std::int16_t keyAscii) {
    Step step;
    step.kind = Kind::KeyPress;
    step.target = std::move(target);
    step.keyAscii = keyAscii;
    return step;
}

Step Step::editText(Target target, std::string text) {
    Step step;
    step.kind = Kind::EditText;
    step.target = std::move(target);
    step.text = std::move(text);
    return step;
}

Step Step::close() {
    Step step;
    step.kind = Kind::Close;
    return step;
}

Step Step::answer(int reply, std::optional<std::string> title) {
    Step step;
    step.kind = Kind::Answer;
    step.reply = reply;
    step.title = std::move(title);
    return step;
}

Step Step::choose(std::string path, std::optional<std::string> title) {
    Step step;
    step.kind = Kind::Choose;
    step.text = std::move(path);
    step.title = std::move(title);
    return step;
}

Step Step::cancelChooser(std::optional<std::string> title) {
    Step step;
    step.kind = Kind::Choose;
    // A cancel shares the Choose kind, with the path left empty; this flag is what tells it from a
    // choice of an empty path.
    step.cancel = true;
    step.title = std::move(title);
    return step;
}

std::string Step::describe() const {
    // An expected title that is empty still shows, as ` to ""`; just an absent one adds nothing.
    const std::string to = title ? " to " + quoted(*title) : std::string();
    switch (kind) {
        case Kind::Pick:
            return "pick " + target.text() + " " + std::to_string(position);
        case Kind::PickText:
            return "pick " + target.text() + " " + quoted(text);
        case Kind::Click:
            return "click " + target.text();
        case Kind::KeyPress:
            return "key " + target.text() + " " + std::to_string(keyAscii);
        case Kind::EditText:
            return "edit " + target.text() + " " + quoted(text);
        case Kind::Close:
            return "close";
        case Kind::Answer:
            return "answer " + answerName(reply) + to;
        case Kind::Choose:
            // The parentheses make the title follow both forms, the cancel as well as the chosen
            // path.
            return (cancel ? std::string("cancel chooser") : "choose " + quoted(text)) + to;
    }
    // Reached when no case matches, so a new kind without a case here would describe itself as an
    // empty text.
    return {};
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            // Doubling the backslash keeps a typed backslash followed by "n" (shown as \\n)
            // distinct from a real line break (shown as \n).
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    // Other controls, escape sequences and bytes that are no UTF-8 as \xNN.
    return host::shownText(out) + "\"";
}

std::string answerName(int answer) {
    switch (answer) {
        case kAnswerOk:
            return "OK";
        case kAnswerCancel:
            return "Cancel";
        case 3:
            return "Abort";
        case 4:
            return "Retry";
        case 5:
            return "Ignore";
        case kAnswerYes:
            return "Yes";
        case kAnswerNo:
            return "No";
    }
    // A number without a name stays visible: a reply left at its default gives "0".
    return std::to_string(answer);
}

}  // namespace forms::scripted
