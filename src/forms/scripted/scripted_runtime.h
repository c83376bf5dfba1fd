#pragma once
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "forms/runtime.h"
#include "forms/scripted/step.h"
#include "forms/scripted/transcript.h"

namespace forms::scripted {

// How the last modal show ended.
struct Outcome {
    enum class Kind {
        NotShown,        // no modal show yet
        Unloaded,        // the form unloaded
        LoadFailed,      // the form's load failed; the failure went on to the caller
        Refused,         // a step the form cannot take (control missing, disabled, hidden...)
        Ended,           // the script could not go on: no answer for a box or chooser, or a
                         // step out of place
        StepsExhausted,  // the form was still shown when the steps ran out
    };

    Kind kind = Kind::NotShown;
    std::string form{};
    // Number (from 1, over everything added) of the step refused or running at the end; 0 when
    // none was.
    std::size_t step = 0;
    std::string stepText{};  // that step, described
    std::string reason{};

    // "unloaded", "step 3 (click cmdProcess) refused: cmdProcess is disabled", ...
    std::string describe() const;
};

// A user played from a script. Steps run in order while a form is shown modally; a message box
// or file chooser takes the next step as its answer. Whatever the program shows or sounds is
// recorded in the transcript. When the script cannot go on, the modal show ends at once with an
// outcome that says why, and the rest of the script is dropped; it never waits or loops.
class ScriptedRuntime : public Runtime {
public:
    // `reportEcho`: where the error viewer also writes each report, line ends as "\n".
    explicit ScriptedRuntime(std::vector<Step> steps = {}, std::ostream* reportEcho = nullptr);

    void add(Step step);
    void add(std::initializer_list<Step> steps);
    std::size_t stepsLeft() const { return steps_.size() - next_; }

    // Answers for a box or chooser that comes up where the script has no answer step: the
    // program's user answers by policy. Either may throw ScriptEnded to end the show.
    using BoxAnswerer =
        std::function<int(const std::string& title, const std::string& prompt, int style)>;
    using ChooserAnswerer =
        std::function<std::optional<std::string>(const FileChooserRequest& request)>;
    void setFallbackAnswers(BoxAnswerer boxes, ChooserAnswerer chooser) {
        boxAnswerer_ = std::move(boxes);
        chooserAnswerer_ = std::move(chooser);
    }

    const Transcript& transcript() const { return *transcript_; }
    // The report texts the error viewer showed, in order.
    std::vector<std::string> reports() const;
    const Outcome& outcome() const { return outcome_; }

    // Takes the next step, which must answer this box; otherwise records the box unanswered and
    // throws ScriptEnded. Outside a modal show nothing catches that.
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    void Beep() override;
    void SetMousePointer(int pointer) override;
    int MousePointer() const override { return pointer_; }
    // A viewer that records each report it is shown (and echoes it, when asked to).
    std::shared_ptr<IErrorViewer> CreateErrorViewer() override;
    // Like MsgBox, for a Choose step.
    std::optional<std::string> ChooseFile(const FileChooserRequest& request) override;
    // Loads the form unless it is loaded (a failure of the load passes on), then runs steps while
    // it stays loaded. Records the outcome; a show within a show hands its end on to the outer
    // one.
    void ShowModal(Form& form) override;

private:
    [[noreturn]] void end(Outcome::Kind kind, std::string reason);
    [[noreturn]] void refuse(std::string why) { end(Outcome::Kind::Refused, std::move(why)); }
    void finish(Outcome outcome);
    void runNext(Form& form);
    const Step* nextStep() const { return next_ < steps_.size() ? &steps_[next_] : nullptr; }
    std::string shownForm() const;
    void record(Event event) { transcript_->push_back(std::move(event)); }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;  // the step being run, numbered from 1
    std::vector<Form*> shown_;
    std::optional<Outcome> pending_;
    Outcome outcome_;
    int pointer_ = kPointerDefault;
    std::shared_ptr<Transcript> transcript_ = std::make_shared<Transcript>();
    std::ostream* reportEcho_;
    BoxAnswerer boxAnswerer_;
    ChooserAnswerer chooserAnswerer_;
};

}  // namespace forms::scripted
