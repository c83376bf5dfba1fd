/*
 * Plays a user from a list of steps. ShowModal hands the steps one by one to runNext, which acts
 * on the form; the form's handlers may in turn open a box, a chooser or another form, and these
 * draw on the same list through next_. When the script cannot go on, end() stores the details in
 * pending_ and throws ScriptEnded, which unwinds to the outermost ShowModal and becomes its
 * outcome. What happens on the way is appended to one transcript, shared with the error viewers.
 */
#include "forms/scripted/scripted_runtime.h"

#include "forms/controls.h"
#include "forms/form.h"
#include "host/shown_text.h"

namespace forms::scripted {
namespace {

// Records each report it is shown; the report is what it holds when it is told True.
class RecordingViewer : public IErrorViewer {
public:
    // The viewer shares ownership of the transcript, so it can still record after the runtime is
    // gone. The echo stream is not owned and must outlive the viewer.
    RecordingViewer(std::shared_ptr<Transcript> transcript, std::ostream* echo)
        : transcript_(std::move(transcript)), echo_(echo) {}

    void SetReportText(const std::string& text) override { text_ = text; }

    void Show(bool value) override {
        if (!value) return;
        // The transcript gets the text as it was set; only the echo has its line ends changed.
        transcript_->push_back({.kind = Event::Kind::Report, .text = text_});
        if (!echo_) return;
        std::string lines;
        for (std::size_t i = 0; i < text_.size(); ++i) {
            // Drops a CR only in front of an LF: "a\r\nb" is echoed as "a\nb\n", while a lone CR
            // stays in the text.
            if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') continue;
            lines += text_[i];
        }
        if (lines.empty() || lines.back() != '\n') lines += '\n';
        // A report names tables, fields and values: shown printable, its layout kept.
        *echo_ << host::shownLine(lines, "\t\n") << std::flush;
    }

private:
    std::shared_ptr<Transcript> transcript_;
    std::ostream* echo_;
    std::string text_;
};

// Whether a box of this style has a button for the answer.
bool hasButton(int style, int answer) {
    constexpr int kAbort = 3, kRetry = 4, kIgnore = 5;
    // The icon and default-button bits play no part: 36 is 32 + 4, so Yes and No. Values from 6 up
    // match no case, and then no answer is accepted.
    switch (style & 0x0F) {
        case 0:
            return answer == kAnswerOk;
        case 1:
            return answer == kAnswerOk || answer == kAnswerCancel;
        case 2:
            return answer == kAbort || answer == kRetry || answer == kIgnore;
        case 3:
            return answer == kAnswerYes || answer == kAnswerNo || answer == kAnswerCancel;
        case 4:
            return answer == kAnswerYes || answer == kAnswerNo;
        case 5:
            return answer == kRetry || answer == kAnswerCancel;
    }
    return false;
}

// Until the host sets its own runtime, a user who does nothing: everything is recorded, nothing
// answered. Offered when this library loads, so the forms interface needs no implementation.
[[maybe_unused]] const bool offeredAsDefault = [] {
    // The maker runs once for each context that lacks a run time, so each gets its own runtime
    // with an empty script.
    setDefaultRuntime([] { return std::make_shared<ScriptedRuntime>(); });
    return true;
}();

// A text on one line, without the quotes of quoted().
std::string inline_(const std::string& text) {
    const std::string q = quoted(text);
    return q.substr(1, q.size() - 2);
}

}  // namespace

std::string Outcome::describe() const {
    const std::string at =
        step > 0 ? "step " + std::to_string(step) + " (" + stepText + ")" : std::string();
    switch (kind) {
        case Kind::NotShown:
            return "not shown";
        case Kind::Unloaded:
            return "unloaded";
        case Kind::LoadFailed:
            return "its load failed";
        case Kind::Refused:
            return at + " refused: " + reason;
        case Kind::Ended:
            return (step > 0 ? "script ended at " + at : std::string("script ended")) + ": " +
                   reason;
        case Kind::StepsExhausted:
            return "the steps ran out while it is shown";
    }
    return {};
}

ScriptedRuntime::ScriptedRuntime(std::vector<Step> steps, std::ostream* reportEcho)
    : steps_(std::move(steps)), reportEcho_(reportEcho) {}

void ScriptedRuntime::add(Step step) { steps_.push_back(std::move(step)); }

void ScriptedRuntime::add(std::initializer_list<Step> steps) {
    steps_.insert(steps_.end(), steps.begin(), steps.end());
}

std::vector<std::string> ScriptedRuntime::reports() const {
    std::vector<std::string> texts;
    for (const Event& event : *transcript_) {
        if (event.kind == Event::Kind::Report) texts.push_back(event.text);
    }
    return texts;
}

int ScriptedRuntime::MsgBox(const std::string& prompt, int style, const std::string& title) {
    Event box{.kind = Event::Kind::MsgBox, .title = title, .text = prompt, .style = style};
    const Step* step = nextStep();
    std::string problem;
    // The fallback is asked only when the next step is no answer, and it leaves that step in the
    // script. An Answer step that does not fit this box is not passed to the fallback; it ends the
    // show below.
    if ((!step || step->kind != Step::Kind::Answer) && boxAnswerer_) {
        try {
            box.value = boxAnswerer_(title, prompt, style);
        } catch (const ScriptEnded&) {
            // Recorded before the exception goes on, so that the transcript still holds the box
            // that ended the show.
            record(std::move(box));
            throw;
        }
        box.answered = true;
        record(box);
        return box.value;
    }
    // The first mismatch found is the one reported. A step without a title accepts a box with any
    // title; one with a title needs an exact match.
    if (!step || step->kind != Step::Kind::Answer) {
        problem = "no answer for message box " + quoted(title) + ": " + inline_(prompt);
    } else if (step->title && *step->title != title) {
        problem = "message box " + quoted(title) + " where the script expects " +
                  quoted(*step->title) + ": " + inline_(prompt);
    } else if (!hasButton(style, step->reply)) {
        problem = answerName(step->reply) + " is no button of message box " + quoted(title) + " (" +
                  describeStyle(style) + ")";
    }
    if (!problem.empty()) {
        record(std::move(box));
        // end() throws, so the lines below run only with a step that fits.
        end(Outcome::Kind::Ended, std::move(problem));
    }
    // Takes the answer step but leaves current_ alone, so a later failure in the same handler
    // names the step that set it off. With a click as step 1 and its answer as step 2, next_ goes
    // from 1 to 2 and current_ stays 1.
    ++next_;
    box.answered = true;
    box.value = step->reply;
    record(box);
    return box.value;
}

void ScriptedRuntime::Beep() { record({.kind = Event::Kind::Beep}); }

void ScriptedRuntime::SetMousePointer(int pointer) {
    pointer_ = pointer;
    record({.kind = Event::Kind::Pointer, .value = pointer});
}

std::shared_ptr<IErrorViewer> ScriptedRuntime::CreateErrorViewer() {
    return std::make_shared<RecordingViewer>(transcript_, reportEcho_);
}

std::optional<std::string> ScriptedRuntime::ChooseFile(const FileChooserRequest& request) {
    Event chooser{.kind = Event::Kind::Chooser,
                  .title = request.title,
                  .filter = request.filter,
                  .fileName = request.fileName};
    const Step* step = nextStep();
    std::string problem;
    // Same rule as for a box: the fallback steps in only where no Choose step is next, and uses up
    // nothing of the script.
    if ((!step || step->kind != Step::Kind::Choose) && chooserAnswerer_) {
        try {
            chooser.path = chooserAnswerer_(request);
        } catch (const ScriptEnded&) {
            record(std::move(chooser));
            throw;
        }
        chooser.answered = true;
        record(chooser);
        return chooser.path;
    }
    if (!step || step->kind != Step::Kind::Choose) {
        problem = "no answer for file chooser " + quoted(request.title);
    } else if (step->title && *step->title != request.title) {
        problem = "file chooser " + quoted(request.title) + " where the script expects " +
                  quoted(*step->title);
    }
    if (!problem.empty()) {
        record(std::move(chooser));
        end(Outcome::Kind::Ended, std::move(problem));
    }
    ++next_;
    chooser.answered = true;
    // A cancelled chooser counts as answered but has no path, which sets it apart in the
    // transcript from one nobody answered.
    if (!step->cancel) chooser.path = step->text;
    record(chooser);
    return chooser.path;
}

void ScriptedRuntime::ShowModal(Form& form) {
    const bool outermost = shown_.empty();
    // A box or chooser that failed outside a show also leaves pending_ set; that must not pass for
    // the ending of this show. A nested show leaves it alone.
    if (outermost) pending_.reset();
    // An inner show runs steps of its own; the outer number is put back once the inner form
    // unloads, so that the rest of the outer handler is reported under its own step.
    const std::size_t outerStep = current_;
    shown_.push_back(&form);
    // The destructor removes the form on a return and on a throw alike, so the last entry is the
    // innermost form still being shown.
    struct Pop {
        std::vector<Form*>& shown;
        ~Pop() { shown.pop_back(); }
    } pop{shown_};
    record({.kind = Event::Kind::Show, .form = form.Name()});
    try {
        if (!form.Loaded()) {
            // No step is running during a load, so a box that fails there is reported without a
            // step number.
            current_ = 0;
            try {
                form.Load();
            } catch (const ScriptEnded&) {
                // The end of the script is no load failure: it goes to the outer handler below.
                // Any other exception is recorded as LoadFailed and passed to the caller.
                throw;
            } catch (...) {
                finish({.kind = Outcome::Kind::LoadFailed, .form = form.Name()});
                throw;
            }
        }
        // Checked again before each step, because the handlers a step sets off may unload the
        // form.
        while (form.Loaded()) {
            if (!nextStep()) {
                current_ = 0;
                // A nested show has to throw to stop the outer handlers as well. The outermost one
                // just returns, with its form still loaded.
                if (!outermost) end(Outcome::Kind::StepsExhausted, "the steps ran out");
                finish({.kind = Outcome::Kind::StepsExhausted, .form = form.Name()});
                return;
            }
            runNext(form);
        }
    } catch (const ScriptEnded& ended) {
        // A show within a show leaves the ending to the outermost one, so that no handler of
        // the outer form goes on as if the inner one had closed.
        if (!outermost) throw;
        // pending_ is set when end() threw. It is empty when a fallback answerer threw ScriptEnded
        // itself; the outcome is then put together from that reason and the current step.
        Outcome outcome = pending_
                              ? std::move(*pending_)
                              : Outcome{.kind = Outcome::Kind::Ended,
                                        .form = form.Name(),
                                        .step = current_,
                                        .stepText = current_ > 0 ? steps_[current_ - 1].describe()
                                                                 : std::string(),
                                        .reason = ended.reason};
        pending_.reset();
        // Skips the rest of the script but keeps the numbering: if step 3 of 5 ends the show,
        // stepsLeft() is 0 and a step added later is number 6.
        next_ = steps_.size();
        finish(std::move(outcome));
        return;
    }
    current_ = outerStep;
    finish({.kind = Outcome::Kind::Unloaded, .form = form.Name()});
}

void ScriptedRuntime::end(Outcome::Kind kind, std::string reason) {
    // Filled in before the throw, while shown_ still holds the innermost form; by the time the
    // outermost show catches the exception, the nested entries have been popped.
    pending_ = Outcome{.kind = kind,
                       .form = shownForm(),
                       .step = current_,
                       .stepText = current_ > 0 ? steps_[current_ - 1].describe() : std::string(),
                       .reason = std::move(reason)};
    throw ScriptEnded{pending_->reason};
}

void ScriptedRuntime::finish(Outcome outcome) {
    // Described before the move below empties it. Nested shows come through here too, so outcome_
    // holds that of the show that finished last.
    record({.kind = Event::Kind::End, .form = outcome.form, .text = outcome.describe()});
    outcome_ = std::move(outcome);
}

std::string ScriptedRuntime::shownForm() const {
    return shown_.empty() ? std::string() : shown_.back()->Name();
}

void ScriptedRuntime::runNext(Form& form) {
    // A copy, because a handler set off by this step may call add(), which can move the vector's
    // storage.
    const Step step = steps_[next_++];
    // next_ has already advanced, so it equals the step's number counted from 1: index 0 gives 1.
    current_ = next_;
    // Called before the action itself, so that the events the action causes follow their step in
    // the transcript.
    const auto performed = [this](std::string text) {
        record({.kind = Event::Kind::Step, .text = std::move(text)});
    };

    // These kinds need no control. An Answer or Choose step that gets here had no box or chooser
    // to take it; end() does not return, so neither case falls through.
    switch (step.kind) {
        case Step::Kind::Answer:
            end(Outcome::Kind::Ended, "no message box is shown");
        case Step::Kind::Choose:
            end(Outcome::Kind::Ended, "no file chooser is shown");
        case Step::Kind::Close:
            performed(step.describe());
            form.userClose();
            return;
        default:
            break;
    }

    Control* control = form.findControl(step.target.name, step.target.index);
    // refuse() throws, so the control is not null from here on. Refusals come before performed(),
    // and a refused step therefore leaves no Step event.
    if (!control) refuse("no control " + step.target.text() + " on " + form.Name());
    if (std::string why = control->unreachableReason(); !why.empty()) refuse(std::move(why));
    const std::string name = control->displayName();

    switch (step.kind) {
        case Step::Kind::Pick:
        case Step::Kind::PickText: {
            auto* list = dynamic_cast<ComboBox*>(control);
            if (!list) refuse(name + " is no drop-down list");
            std::int16_t position = step.position;
            if (step.kind == Step::Kind::PickText) {
                // Finds the first entry with exactly this text: "b" among "a", "b", "b" gives
                // position 1. -1 stands for not found.
                position = -1;
                for (std::int16_t i = 0; i < list->ListCount() && position < 0; ++i) {
                    if (list->List(i) == step.text) position = i;
                }
                if (position < 0) refuse(name + " has no entry " + quoted(step.text));
            } else if (position < 0 || position >= list->ListCount()) {
                refuse(name + " has no entry " + std::to_string(position) + " (it holds " +
                       std::to_string(list->ListCount()) + ")");
            }
            // Both ways of picking are recorded with position and text. The text is read before
            // userPick, whose handlers may change the list.
            performed("pick " + name + " " + std::to_string(position) + " " +
                      quoted(list->List(position)));
            list->userPick(position);
            return;
        }
        case Step::Kind::Click:
            if (dynamic_cast<ComboBox*>(control)) {
                refuse(name + " is a drop-down list; a step picks one of its entries");
            }
            performed(step.describe());
            control->userClick();
            return;
        case Step::Kind::KeyPress:
        case Step::Kind::EditText: {
            auto* box = dynamic_cast<TextBox*>(control);
            if (!box) refuse(name + " is no text box");
            performed(step.describe());
            if (step.kind == Step::Kind::KeyPress) {
                box->userKeyPress(step.keyAscii);
            } else {
                box->userEdit(step.text);
            }
            return;
        }
        // Not reached by Answer, Choose or Close, which the first switch has already dealt with.
        default:
            return;
    }
}

}  // namespace forms::scripted
