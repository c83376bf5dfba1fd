#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace forms::scripted {

// One thing that happened while a script played.
struct Event {
    enum class Kind {
        Show,    // form: a modal show began
        Step,    // text: the user's action, as performed
        MsgBox,  // title, text (prompt), style, answered, value (the answer)
        Beep,
        Pointer,  // value: the pointer set
        Chooser,  // title, filter, fileName (opened with), answered, path (none: cancel)
        Report,   // text: the report handed to the error viewer
        End,      // form, text: how the modal show ended
    };

    Kind kind = Kind::Show;
    std::string form{};
    std::string title{};
    std::string text{};
    std::string filter{};
    std::string fileName{};
    int style = 0;
    int value = 0;
    bool answered = false;
    std::optional<std::string> path{};
};

using Transcript = std::vector<Event>;

// One line per event, for example
//   msgbox "Add Layer?" "Add new shapefile to the map as a layer?" YesNo+Question -> Yes
std::string toString(const Event& event);
void print(std::ostream& out, const Transcript& transcript);

// "YesNo+Question+Default2" for 292.
std::string describeStyle(int style);

}  // namespace forms::scripted
