#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace forms::scripted {

// A control of the shown form, by name and, for an element of a control array, index.
struct Target {
    Target(const char* name) : name(name) {}
    Target(std::string name, std::int16_t index = -1) : name(std::move(name)), index(index) {}

    // "cmbField(2)", "cmdCancel".
    std::string text() const;

    std::string name;
    std::int16_t index = -1;
};

// One item of a script: an action of the user on the shown form, or the answer to the next
// message box or file chooser. Answers stand where the box or chooser comes up, so a script reads
// as the session it plays.
struct Step {
    enum class Kind { Pick, PickText, Click, KeyPress, EditText, Close, Answer, Choose };

    // Picks the entry at `position` of a drop-down list.
    static Step pick(Target target, std::int16_t position);
    // Picks the first entry of a drop-down list whose text is exactly `entry`.
    static Step pickText(Target target, std::string entry);
    static Step click(Target target);
    // A key with a character code, pressed in a text box.
    static Step keyPress(Target target, std::int16_t keyAscii);
    // An edit of a text box that produces no character code (delete key, paste).
    static Step editText(Target target, std::string text);
    // The close command of the window's system menu.
    static Step close();
    // The answer (kAnswerOk, kAnswerYes, ...) to the next message box, whose title may be checked.
    static Step answer(int reply, std::optional<std::string> title = {});
    // The path picked or typed in the next file chooser, whose title may be checked.
    static Step choose(std::string path, std::optional<std::string> title = {});
    static Step cancelChooser(std::optional<std::string> title = {});

    // "pick cmbField(2) 1", "click cmdCancel", "answer Yes to \"Quit?\"".
    std::string describe() const;

    Kind kind = Kind::Click;
    Target target{""};
    std::int16_t position = -1;        // Pick
    std::string text;                  // PickText, EditText; Choose: the path
    std::int16_t keyAscii = 0;         // KeyPress
    int reply = 0;                     // Answer
    bool cancel = false;               // Choose
    std::optional<std::string> title;  // Answer, Choose: the title expected
};

// "\"a\\tb\"": a text in double quotes, with quotes, backslashes and control characters escaped
// so that it stays on one line.
std::string quoted(const std::string& text);
// "Yes", "OK", ... or the number.
std::string answerName(int answer);

}  // namespace forms::scripted
