/*
 * Drives the Qt run time with real widgets drawn offscreen. Calls such as Show, MsgBox and
 * ShowSave block in a modal loop, so a test first arms a timer, through whenShown or ModalUser.
 * That timer fires inside the loop, checks and operates the window and has to end it, and then the
 * blocking call returns and the test examines the outcome. One QApplication serves the whole
 * program, while each QtWindows test gets its own run time and a watchdog for dialogs left open.
 * The tests go from single controls up to the tool's own dialog making a shapefile.
 */
#include "forms/qt/qt_runtime.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/frm_quorvane.h"
#include "errors/error_handling.h"
#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/form.h"
#include "forms/picture.h"
#include "forms/qt/command_window.h"
#include "forms/qt/file_chooser.h"
#include "forms/qt/twip_scale.h"
#include "forms/runtime.h"
#include "host/host_error.h"
#include "support/dialog_session.h"
#include "support/run_in_force.h"
#include "support/temp_dir.h"

namespace {

// Every window is drawn offscreen, so that no test opens one on a desktop.
class OffscreenApplication : public testing::Environment {
public:
    void SetUp() override {
        // Has to come before the QApplication is built, because Qt picks its platform plugin in
        // that constructor.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // Destroys the application once the tests are over, instead of leaving it to the destruction
    // of static objects.
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps referring to argc and argv for its whole life. They are members for that
    // reason, and stand before app_ so that they are destroyed after it.
    int argc_ = 1;
    char name_[16] = "qt_runtime_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
// Initialising this variable registers the environment before the tests run. GoogleTest owns the
// object and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const offscreen =
    testing::AddGlobalTestEnvironment(new OffscreenApplication);

// Runs `step` on the next modal window of type W to come up, from the event loop of the modal
// show that is running then.
template <class W>
void whenShown(std::function<void(W&)> step) {
    // The window that is modal now is remembered and passed over. A step armed from inside a
    // dialog thus waits for the next window instead of running on that dialog.
    QWidget* const before = QApplication::activeModalWidget();
    // Owned by the application, because this function returns at once and the timer has to live
    // on.
    auto* timer = new QTimer(qApp);
    const auto start = std::chrono::steady_clock::now();
    // Captures by copy, since the locals are gone when the timer fires. What the step itself
    // captures by reference must live until the blocking call returns.
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window || window == before) {
            // Gives up after ten seconds, sooner than the watchdog's twenty, so the message names
            // the window that was expected.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                timer->deleteLater();
                ADD_FAILURE() << "no " << W::staticMetaObject.className() << " came up";
            }
            return;
        }
        // Stopped before the step runs. A step may open another modal window, and in that nested
        // loop the timer would fire again and run the step a second time.
        timer->stop();
        timer->deleteLater();
        step(*window);
    });
    timer->start(5);
}

// Tests run a modal loop; one that a failed expectation leaves open is closed here, so that the
// test fails instead of hanging.
class QtWindows : public testing::Test {
protected:
    void SetUp() override {
        // The timer repeats, so dialogs that appear after one sweep are caught by the next. Each
        // closed dialog counts as a failure, and done ends its modal loop so that the blocked test
        // can go on.
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(window);
                if (!dialog || !dialog->isVisible()) continue;
                ADD_FAILURE() << "closing " << dialog->metaObject()->className()
                              << " left open: " << dialog->windowTitle().toStdString();
                dialog->done(QDialog::Rejected);
            }
        });
        watchdog_.start(20000);
    }
    void TearDown() override { watchdog_.stop(); }

    forms::Runtime& runtime() { return *runtime_; }

private:
    // Must stand before run_, which puts this run time in force for the test.
    std::shared_ptr<forms::qt::QtRuntime> runtime_ = std::make_shared<forms::qt::QtRuntime>();
    test::RunInForce run_{nullptr, runtime_};  // the error chain's own too: no viewer yet
    QTimer watchdog_;
};

// A form with one control of each kind; its handlers log what they see.
struct Tiny : forms::Form {
    // The body runs once the controls declared below are built. Places and sizes are in twips, 15
    // to the pixel at 96 dots per inch, so the client area of 4500 by 3000 is 300 by 200 pixels
    // there.
    Tiny() : Form("frmTiny") {
        SetCaption("Tiny");
        SetControlBox(false);
        SetClientSize(4500, 3000);
        lblName.SetCaption("Name");
        lblName.Move(120, 120, 1200, 255);
        cmbPick.Move(120, 405, 2010, 315);
        cmbPick.AddItem("one");
        cmbPick.AddItem("two");
        txtNote.Move(120, 810, 2010, 285);
        txtNote.SetText("note");
        fraKind.SetCaption("Kind");
        fraKind.Move(2400, 120, 1800, 1200);
        optA.SetCaption("A");
        // Relative to the frame, not to the form, because the button's owner is fraKind.
        optA.Move(120, 300, 1200, 255);
        optA.SetValue(true);
        optB.SetCaption("B");
        optB.Move(120, 660, 1200, 255);
        cmdDone.SetCaption("Done");
        cmdDone.Move(120, 2400, 900, 375);
        cmdOther.SetCaption("Other");
        cmdOther.Move(1200, 2400, 900, 375);
        // Starts disabled, so tests can check both the disabled look and that a click on it does
        // nothing.
        cmdOther.SetEnabled(false);

        cmbPick.onClick = [this] { note("cmbPick " + std::to_string(cmbPick.ListIndex())); };
        txtNote.onClick = [this] { note("txtNote click"); };
        txtNote.onKeyPress = [this](std::int16_t& key) {
            note("txtNote key " + std::to_string(key));
        };
        optA.onClick = [this] { note("optA"); };
        optB.onClick = [this] { note("optB"); };
        // This is how most steps end the modal show: a click on Done unloads the form, and Show
        // returns.
        cmdDone.onClick = [this] { Unload(); };
        cmdOther.onClick = [this] { note("cmdOther"); };
    }

    forms::Label lblName{*this, "lblName"};
    forms::ComboBox cmbPick{*this, "cmbPick"};
    forms::TextBox txtNote{*this, "txtNote"};
    forms::FileDialog cdlgNote{*this, "cdlgNote"};
    forms::Frame fraKind{*this, "fraKind"};
    forms::OptionButton optA{fraKind, "optA"};
    forms::OptionButton optB{fraKind, "optB"};
    forms::CommandButton cmdDone{*this, "cmdDone"};
    forms::CommandButton cmdOther{*this, "cmdOther"};

    std::vector<std::string> log;
    bool refuseClose = true;
    std::vector<int> closeReasons;

protected:
    void note(std::string what) { log.push_back(std::move(what)); }
    // A nonzero cancel keeps the form open. Only closing through the window is refused; the Unload
    // behind cmdDone carries another reason and goes through even while refuseClose is true. The
    // reason is recorded first, so refused attempts count as well.
    void onQueryUnload(std::int16_t& cancel, int reason) override {
        closeReasons.push_back(reason);
        if (refuseClose && reason == forms::kUnloadFromControlMenu) cancel = -1;
    }
};

// Looks a widget up by its object name, which is the control's name, at any depth below the
// window. Gives null when there is none or it is not a W.
template <class W = QWidget>
W* child(QWidget& window, const char* name) {
    return window.findChild<W*>(QString::fromLatin1(name));
}

QStringList itemsOf(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// Counts dialogs still on screen, to show that none is left after a show has ended.
int visibleDialogs() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(window) && window->isVisible()) ++count;
    }
    return count;
}

// At the offscreen screen's resolution.
QRect pixels(int left, int top, int width, int height) {
    // Width and height are scaled on their own, not as the difference of two rounded edges.
    const forms::qt::TwipScale scale(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    return {scale.pixels(left), scale.pixels(top), scale.pixels(width), scale.pixels(height)};
}

TEST(QtTwipScale, FifteenTwipsAPixelAt96DotsPerInch) {
    struct Case {
        double dpi;
        std::int32_t twips;
        int pixels;
    };
    // Pixels are twips times dpi divided by 1440, rounded to the nearest: 7 twips at 96 give 0.47
    // and so 0, 8 give 0.53 and so 1, and 255 at 120 give 21.25 and so 21.
    for (const Case& c : {Case{96, 6090, 406}, Case{96, 5700, 380}, Case{96, 7, 0}, Case{96, 8, 1},
                          Case{144, 6090, 609}, Case{120, 255, 21}}) {
        EXPECT_EQ(forms::qt::TwipScale(c.dpi).pixels(c.twips), c.pixels)
            << c.twips << " twips at " << c.dpi;
    }
}

TEST_F(QtWindows, FormWindowShowsTheDesignAndFollowsChangesMadeInCode) {
    Tiny form;
    whenShown<QDialog>([&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), "Tiny");
        EXPECT_EQ(window.size(), pixels(0, 0, 4500, 3000).size());
        // Equal minimum and maximum mean that the user cannot resize the window.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        // The form was made with SetControlBox(false), which must take away these window buttons.
        EXPECT_FALSE(window.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                             Qt::WindowMaximizeButtonHint));

        struct Expected {
            const char* name;
            const char* kind;
            const char* parent;
            QRect place;
            bool enabled;
            QString text;
        };
        const Expected expected[] = {
            {"lblName", "QLabel", "frmTiny", pixels(120, 120, 1200, 255), true, "Name"},
            {"cmbPick", "QComboBox", "frmTiny", pixels(120, 405, 2010, 315), true, ""},
            {"txtNote", "QLineEdit", "frmTiny", pixels(120, 810, 2010, 285), true, "note"},
            {"fraKind", "QGroupBox", "frmTiny", pixels(2400, 120, 1800, 1200), true, "Kind"},
            {"optA", "QRadioButton", "fraKind", pixels(120, 300, 1200, 255), true, "A"},
            {"optB", "QRadioButton", "fraKind", pixels(120, 660, 1200, 255), true, "B"},
            {"cmdDone", "QPushButton", "frmTiny", pixels(120, 2400, 900, 375), true, "Done"},
            {"cmdOther", "QPushButton", "frmTiny", pixels(1200, 2400, 900, 375), false, "Other"},
        };
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            QWidget* widget = child(window, e.name);
            // A failed ASSERT leaves only this lambda, not the test. The window then stays open
            // until the watchdog closes it.
            ASSERT_NE(widget, nullptr);
            EXPECT_STREQ(widget->metaObject()->className(), e.kind);
            EXPECT_EQ(widget->parentWidget()->objectName(), e.parent);
            EXPECT_EQ(widget->geometry(), e.place);
            EXPECT_EQ(widget->isEnabled(), e.enabled);
            // Labels, line edits and buttons have a text property. A group box keeps its caption
            // as title and a combo box its choice as currentText, so those two are read
            // separately.
            QString text = widget->property("text").toString();
            if (auto* frame = qobject_cast<QGroupBox*>(widget)) text = frame->title();
            if (auto* list = qobject_cast<QComboBox*>(widget)) text = list->currentText();
            EXPECT_EQ(text, e.text);
        }
        // A file chooser is a control of the form but has no widget in its window.
        EXPECT_EQ(child(window, "cdlgNote"), nullptr);
        auto* list = child<QComboBox>(window, "cmbPick");
        EXPECT_EQ(itemsOf(list), QStringList({"one", "two"}));
        // Qt selects the first entry by itself when an empty combo box is filled, so the run time
        // has to keep the index at -1 as long as the control has no choice.
        EXPECT_EQ(list->currentIndex(), -1);
        EXPECT_FALSE(list->isEditable());
        auto* optA = child<QRadioButton>(window, "optA");
        auto* optB = child<QRadioButton>(window, "optB");
        EXPECT_TRUE(optA->isChecked());
        EXPECT_FALSE(optB->isChecked());
        EXPECT_FALSE(child<QLineEdit>(window, "txtNote")->isReadOnly());

        struct Change {
            const char* what;
            std::function<void()> change;
            std::function<bool()> shown;
        };
        auto* text = child<QLineEdit>(window, "txtNote");
        // The changes run in this order and build on one another, as clearing the list does on the
        // entries added before. Unsetting the last option is a special case, because Qt does not
        // let the checked button of an exclusive group be unchecked directly.
        const Change changes[] = {
            {"label caption", [&] { form.lblName.SetCaption("Full name"); },
             [&] { return child<QLabel>(window, "lblName")->text() == "Full name"; }},
            {"form caption", [&] { form.SetCaption("Tinier"); },
             [&] { return window.windowTitle() == "Tinier"; }},
            {"entry added and chosen",
             [&] {
                 // Inserting at 0 gives zero, one, two, so index 2 is "two".
                 form.cmbPick.AddItem("zero", 0);
                 form.cmbPick.SetListIndex(2);
             },
             [&] {
                 return itemsOf(list) == QStringList({"zero", "one", "two"}) &&
                        list->currentText() == "two";
             }},
            {"list cleared", [&] { form.cmbPick.Clear(); },
             [&] { return list->count() == 0 && list->currentIndex() == -1; }},
            {"text", [&] { form.txtNote.SetText("other"); },
             [&] { return text->text() == "other"; }},
            {"locked", [&] { form.txtNote.SetLocked(true); }, [&] { return text->isReadOnly(); }},
            {"other option", [&] { form.optB.SetValue(true); },
             [&] { return optB->isChecked() && !optA->isChecked(); }},
            {"no option at all", [&] { form.optB.SetValue(false); },
             [&] { return !optA->isChecked() && !optB->isChecked(); }},
            {"frame disabled", [&] { form.fraKind.SetEnabled(false); },
             [&] { return !optA->isEnabled() && !optB->isEnabled(); }},
            {"button enabled", [&] { form.cmdOther.SetEnabled(true); },
             [&] { return child(window, "cmdOther")->isEnabled(); }},
            {"button hidden", [&] { form.cmdOther.SetVisible(false); },
             [&] { return child(window, "cmdOther")->isHidden(); }},
            {"button moved", [&] { form.cmdDone.Move(150, 2250, 1200, 450); },
             [&] { return child(window, "cmdDone")->geometry() == pixels(150, 2250, 1200, 450); }},
        };
        for (const Change& c : changes) {
            c.change();
            EXPECT_TRUE(c.shown()) << c.what;
        }
        QTest::mouseClick(child(window, "cmdDone"), Qt::LeftButton);
    });
    form.Show();
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(visibleDialogs(), 0);
    // None of the changes made in code ran a handler; only user actions may do that.
    EXPECT_TRUE(form.log.empty());
    // The window is gone and detached: changes now reach no widget.
    form.lblName.SetCaption("after");
    form.SetCaption("after");
}

TEST_F(QtWindows, FormWindowHandsUserActionsToTheControls) {
    struct Case {
        // prepare changes the form before it is shown, act plays the user, log is what the
        // handlers must have written, and after compares control and widget while the window is
        // still open.
        const char* what;
        std::function<void(Tiny&)> prepare;
        std::function<void(QDialog&)> act;
        std::vector<std::string> log;
        std::function<bool(Tiny&, QDialog&)> after;
    };
    const auto always = [](Tiny&, QDialog&) { return true; };
    // Control and widget must agree, so an edit that reached only one of them fails.
    const auto noteText = [](Tiny& f, QDialog& w, const char* text) {
        return f.txtNote.Text() == text && child<QLineEdit>(w, "txtNote")->text() == text;
    };
    // The numbers in the logs are character codes: 120 for x, 8 for Backspace, 27 for Escape and 9
    // for Tab. Delete has none, so its log stays empty although the text changes. A click on the
    // option already set still runs its handler.
    const Case cases[] = {
        {"pick with the keyboard",
         nullptr,
         [](QDialog& w) { QTest::keyClick(child(w, "cmbPick"), Qt::Key_Down); },
         {"cmbPick 0"},
         [](Tiny& f, QDialog&) { return f.cmbPick.ListIndex() == 0; }},
        {"pick the second entry",
         nullptr,
         [](QDialog& w) { emit child<QComboBox>(w, "cmbPick")->activated(1); },
         {"cmbPick 1"},
         [](Tiny& f, QDialog& w) {
             // Emitting activated does not move the combo box itself, so index 1 on the widget
             // shows that the choice went to the control and came back.
             return f.cmbPick.ListIndex() == 1 &&
                    child<QComboBox>(w, "cmbPick")->currentIndex() == 1;
         }},
        {"the other option",
         nullptr,
         [](QDialog& w) { QTest::mouseClick(child(w, "optB"), Qt::LeftButton); },
         {"optB"},
         [](Tiny& f, QDialog& w) {
             // The widget of the other button is checked too, since the control's exclusivity must
             // reach the screen.
             return f.optB.Value() && !f.optA.Value() &&
                    !child<QRadioButton>(w, "optA")->isChecked();
         }},
        {"the option already set",
         nullptr,
         [](QDialog& w) { QTest::mouseClick(child(w, "optA"), Qt::LeftButton); },
         {"optA"},
         [](Tiny& f, QDialog& w) {
             return f.optA.Value() && child<QRadioButton>(w, "optA")->isChecked();
         }},
        {"click in the text box",
         nullptr,
         [](QDialog& w) { QTest::mouseClick(child(w, "txtNote"), Qt::LeftButton); },
         {"txtNote click"},
         always},
        {"a letter",
         nullptr,
         [](QDialog& w) { QTest::keyClick(child(w, "txtNote"), 'x'); },
         {"txtNote key 120"},
         [&](Tiny& f, QDialog& w) { return noteText(f, w, "notex"); }},
        {"backspace",
         nullptr,
         [](QDialog& w) { QTest::keyClick(child(w, "txtNote"), Qt::Key_Backspace); },
         {"txtNote key 8"},
         [&](Tiny& f, QDialog& w) { return noteText(f, w, "not"); }},
        {"a letter in a locked box",
         [](Tiny& f) { f.txtNote.SetLocked(true); },
         [](QDialog& w) { QTest::keyClick(child(w, "txtNote"), 'x'); },
         {"txtNote key 120"},
         [&](Tiny& f, QDialog& w) { return noteText(f, w, "note"); }},
        {"Escape in the text box stays there",
         nullptr,
         [](QDialog& w) { QTest::keyClick(child(w, "txtNote"), Qt::Key_Escape); },
         {"txtNote key 27"},
         [](Tiny& f, QDialog&) { return f.closeReasons.empty(); }},
        {"Tab reaches the handler and moves on",
         nullptr,
         [](QDialog& w) {
             // Focus is given first, so that its absence afterwards proves that Tab moved it on.
             child(w, "txtNote")->setFocus();
             QTest::keyClick(child(w, "txtNote"), Qt::Key_Tab);
         },
         {"txtNote key 9"},
         [](Tiny&, QDialog& w) { return !child(w, "txtNote")->hasFocus(); }},
        {"Delete is an edit without a key code",
         nullptr,
         [](QDialog& w) {
             // Delete removes the character after the cursor, so the cursor goes to the start:
             // "note" becomes "ote".
             child<QLineEdit>(w, "txtNote")->setCursorPosition(0);
             QTest::keyClick(child(w, "txtNote"), Qt::Key_Delete);
         },
         {},
         [&](Tiny& f, QDialog& w) { return noteText(f, w, "ote"); }},
        {"a disabled button",
         nullptr,
         [](QDialog& w) { QTest::mouseClick(child(w, "cmdOther"), Qt::LeftButton); },
         {},
         always},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tiny form;
        if (c.prepare) c.prepare(form);
        whenShown<QDialog>([&](QDialog& window) {
            // Keyboard focus counts only in an active window, so key events and focus checks wait
            // for activation.
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
            c.act(window);
            EXPECT_TRUE(c.after(form, window));
            // Ends the show even when a check above has failed, as EXPECT does not leave the
            // lambda.
            QTest::mouseClick(child(window, "cmdDone"), Qt::LeftButton);
        });
        form.Show();
        EXPECT_EQ(form.log, c.log);
        EXPECT_FALSE(form.Loaded());
    }
}

TEST_F(QtWindows, FormWindowClosesOnlyWhenTheFormAgrees) {
    Tiny form;
    whenShown<QDialog>([&](QDialog& window) {
        // This close and the Escape after it are both refused, and the third attempt is accepted
        // once refuseClose is false. Each asks the form with the same reason, which makes the
        // three entries compared below.
        window.close();
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(form.Loaded());
        form.refuseClose = false;
        window.close();
    });
    form.Show();
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(form.closeReasons,
              (std::vector<int>{forms::kUnloadFromControlMenu, forms::kUnloadFromControlMenu,
                                forms::kUnloadFromControlMenu}));
}

TEST_F(QtWindows, FormWindowSurvivesFailures) {
    struct FailingLoad : Tiny {
        // Thrown while Show is still loading the form. The error must reach the caller of Show,
        // with the form unloaded and no window left behind.
        void onLoad() override { throw host::HostError(5, "frmTiny", "no data"); }
    };
    FailingLoad failing;
    EXPECT_THROW(failing.Show(), host::HostError);
    EXPECT_FALSE(failing.Loaded());
    EXPECT_EQ(visibleDialogs(), 0);

    // A failure that gets past a handler is shown, and the window goes on.
    Tiny form;
    form.cmdOther.SetEnabled(true);
    form.cmdOther.onClick = [] { throw std::runtime_error("the disk is gone"); };
    QString shown;
    whenShown<QDialog>([&](QDialog& window) {
        // Armed before the click, because the click does not return until the message box is
        // answered. The form's window is modal at this moment and is therefore passed over.
        whenShown<QMessageBox>([&](QMessageBox& box) {
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(child(window, "cmdOther"), Qt::LeftButton);
        EXPECT_TRUE(window.isVisible());
        QTest::mouseClick(child(window, "cmdDone"), Qt::LeftButton);
    });
    form.Show();
    // Only a part is compared, so the box may say more than the exception's own text.
    EXPECT_TRUE(shown.contains("the disk is gone")) << shown.toStdString();
    EXPECT_FALSE(form.Loaded());
}

TEST_F(QtWindows, MessageBoxStyleGivesButtonsIconDefaultAndAnswer) {
    using B = QMessageBox;
    struct Case {
        int style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton press;
        int answer;
    };
    // The style is a sum of a button set, an icon and a default button. 4 | 48 | 256 means Yes and
    // No, the warning icon and the second button as default, hence No. 512 makes the third button
    // the default, and 36 is 4 + 32, a question with Yes and No. The plain 4 in the last two rows
    // is the answer for Retry.
    const Case cases[] = {
        {0, B::Ok, B::NoIcon, B::Ok, B::Ok, forms::kAnswerOk},
        {36, B::Yes | B::No, B::Question, B::Yes, B::No, forms::kAnswerNo},
        {4 | 48 | 256, B::Yes | B::No, B::Warning, B::No, B::Yes, forms::kAnswerYes},
        {1 | 16, B::Ok | B::Cancel, B::Critical, B::Ok, B::Cancel, forms::kAnswerCancel},
        {3 | 64 | 512, B::Yes | B::No | B::Cancel, B::Information, B::Cancel, B::No,
         forms::kAnswerNo},
        {2, B::Abort | B::Retry | B::Ignore, B::NoIcon, B::Abort, B::Retry, 4},
        {5 | 256, B::Retry | B::Cancel, B::NoIcon, B::Cancel, B::Retry, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        whenShown<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), "Quit?");
            // The CR LF pairs of the prompt arrive as single line feeds.
            EXPECT_EQ(box.text(), "Exit now?\n\nReally.");
            EXPECT_EQ(box.standardButtons(), c.buttons);
            EXPECT_EQ(box.icon(), c.icon);
            EXPECT_EQ(box.defaultButton(), box.button(c.defaultButton));
            box.button(c.press)->click();
        });
        EXPECT_EQ(runtime().MsgBox("Exit now?\r\n\r\nReally.", c.style, "Quit?"), c.answer);
    }
}

TEST(QtFileChooser, FilterPairsBecomeQtNameFilters) {
    struct Case {
        const char* filter;
        const char* qt;
    };
    // The pattern is added in brackets unless the description already holds it, so "Shape (*.shp)"
    // stays as it is while "Named (not the pattern)" gets its own. Semicolons between patterns
    // become blanks, pairs are joined by two semicolons, and a text without a pattern yields
    // nothing.
    for (const Case& c : {
             Case{"Shape (*.shp)|*.shp", "Shape (*.shp)"},
             Case{"Shapefiles|*.shp", "Shapefiles (*.shp)"},
             Case{"Tables (*.csv;*.dbf)|*.csv;*.dbf|All files|*.*",
                  "Tables (*.csv *.dbf);;All files (*.*)"},
             Case{"Named (not the pattern)|*.shp", "Named (not the pattern) (*.shp)"},
             Case{"", ""},
             Case{"No pattern", ""},
         }) {
        EXPECT_EQ(forms::qt::qtNameFilters(c.filter).toStdString(), c.qt) << c.filter;
    }
}

TEST_F(QtWindows, FileChooserSavesWithoutAddingOrAsking) {
    test::TempDir dir;
    const std::string existing = dir.path() + "/old.shp";
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // chooser opens.
    std::ofstream(existing) << "x";
    struct Case {
        const char* what;
        std::string typed;  // empty: cancel
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"cancel", "", std::nullopt},
        {"an existing file, with no question", existing, existing},
        {"a name without extension keeps it so", dir.path() + "/lines", dir.path() + "/lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        whenShown<QFileDialog>([&](QFileDialog& chooser) {
            EXPECT_EQ(chooser.windowTitle(), "Output Line Shapefile");
            EXPECT_EQ(chooser.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(chooser.nameFilters(), QStringList({"Shape (*.shp)"}));
            // With a default suffix Qt would extend "lines" to "lines.shp"; the form must get the
            // name as typed.
            EXPECT_TRUE(chooser.defaultSuffix().isEmpty());
            // The chooser opens on the name handed over in the request.
            EXPECT_EQ(chooser.selectedFiles(), QStringList({QString::fromStdString(existing)}));
            if (c.typed.empty()) {
                chooser.reject();
                return;
            }
            chooser.selectFile(QString::fromStdString(c.typed));
            // QFileDialog declares accept as protected, so the call goes through QDialog; being
            // virtual, it still runs the chooser's own version.
            static_cast<QDialog&>(chooser).accept();  // the Save button
        });
        EXPECT_EQ(runtime().ChooseFile({"Output Line Shapefile", "Shape (*.shp)|*.shp", existing}),
                  c.chosen);
    }
}

// Escape where the keyboard focus is in the window, as a user presses it.
void pressEscape(QWidget& window) {
    // The focus widget may be null or belong to another window. The key then goes to the window
    // itself.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && window.isAncestorOf(focus) ? focus : &window, Qt::Key_Escape);
}

// Every way of leaving the chooser without a name reaches the form's chooser as a cancel, which
// keeps the name it had; a name accepted is reported as one.
TEST_F(QtWindows, CancelledChooserIsReportedAsACancel) {
    test::TempDir dir;
    Tiny form;
    form.cdlgNote.SetDialogTitle("Output Line Shapefile");
    form.cdlgNote.SetFilter("Shape (*.shp)|*.shp");
    const std::string kept = dir.path() + "/kept.shp";
    // The name that each cancel must leave in place.
    form.cdlgNote.SetFileName(kept);
    struct Case {
        const char* what;
        std::function<void(QFileDialog&)> leave;
    };
    const Case cases[] = {
        {"Escape", [](QFileDialog& chooser) { pressEscape(chooser); }},
        {"the Cancel button",
         [](QFileDialog& chooser) {
             auto* buttons = chooser.findChild<QDialogButtonBox*>();
             ASSERT_NE(buttons, nullptr);
             ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
             buttons->button(QDialogButtonBox::Cancel)->click();
         }},
        {"closing the window", [](QFileDialog& chooser) { chooser.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        whenShown<QFileDialog>([&](QFileDialog& chooser) {
            // A name other than the kept one is selected before leaving, so a cancel that let it
            // through would show in FileName.
            chooser.selectFile(QString::fromStdString(dir.path() + "/typed.shp"));
            c.leave(chooser);
            // Also catches the ASSERTs in the Cancel case, which leave only their own lambda: the
            // chooser is closed at once instead of holding up the test until the watchdog.
            if (chooser.isVisible()) {
                ADD_FAILURE() << "the chooser stayed open";
                chooser.reject();
            }
        });
        EXPECT_FALSE(form.cdlgNote.ShowSave());
        EXPECT_EQ(form.cdlgNote.FileName(), kept);
    }
    // The counterpart: an accepted name must replace the kept one, or a chooser that reported a
    // cancel each time would pass.
    const std::string chosen = dir.path() + "/chosen.shp";
    whenShown<QFileDialog>([&](QFileDialog& chooser) {
        chooser.selectFile(QString::fromStdString(chosen));
        static_cast<QDialog&>(chooser).accept();
    });
    EXPECT_TRUE(form.cdlgNote.ShowSave());
    EXPECT_EQ(form.cdlgNote.FileName(), chosen);
}

TEST_F(QtWindows, ErrorViewerShowsTheReportWhenToldTrue) {
    auto viewer = runtime().CreateErrorViewer();
    viewer->SetReportText("Record Call Stack\r\n\r\n\tform_load \r\nLine : 12");
    viewer->Show(false);  // would block on a window if it showed one
    QString text;
    whenShown<QDialog>([&](QDialog& window) {
        auto* box = child<QPlainTextEdit>(window, "reportText");
        ASSERT_NE(box, nullptr);
        text = box->toPlainText();
        // The user may read and copy the report but not change it.
        EXPECT_TRUE(box->isReadOnly());
        // What was asked for, not what this machine's fonts resolve it to: either a font that
        // is fixed-pitch here, or one that asks for a typewriter face.
        const QFont asked = box->font();
        EXPECT_TRUE(QFontInfo(asked).fixedPitch() || asked.styleHint() == QFont::TypeWriter)
            << asked.toString().toStdString();
        // Ends the modal loop in which Show(true) is waiting.
        window.reject();
    });
    viewer->Show(true);
    // Line ends come back as single line feeds, while tabs and trailing blanks are kept.
    EXPECT_EQ(text, "Record Call Stack\n\n\tform_load \nLine : 12");
}

TEST_F(QtWindows, MousePointerOverridesTheCursorUntilTheDefault) {
    // Gives a blank cursor when nothing is overridden, so that one comparison serves both states.
    const auto shape = [] {
        const QCursor* cursor = QApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::BlankCursor;  // blank: nothing overridden
    };
    struct Step {
        int pointer;
        Qt::CursorShape shown;
    };
    // Qt stacks override cursors. Setting the hourglass twice and the default once must still
    // leave none, so a run time that pushed a cursor on each call would fail at the fourth step.
    // The fifth checks that a further default does no harm.
    for (const Step& s : {Step{forms::kPointerHourglass, Qt::WaitCursor},
                          Step{forms::kPointerHourglass, Qt::WaitCursor}, Step{3, Qt::IBeamCursor},
                          Step{forms::kPointerDefault, Qt::BlankCursor},
                          Step{forms::kPointerDefault, Qt::BlankCursor}}) {
        runtime().SetMousePointer(s.pointer);
        EXPECT_EQ(runtime().MousePointer(), s.pointer);
        EXPECT_EQ(shape(), s.shown) << "after " << s.pointer;
    }
}

class FakeCommand : public host::ICommand {
public:
    bool enabled = false;
    int enabledAsked = 0;
    int clicks = 0;

    // Counts its calls, because the test is about when the window asks as much as about the
    // answer.
    bool Enabled() override {
        ++enabledAsked;
        return enabled;
    }
    bool Checked() override { return false; }
    std::string Name() override { return "Fake_Lines"; }
    std::string Caption() override { return "Lines"; }
    std::string Tooltip() override { return "Make lines"; }
    std::string Message() override { return "Makes lines from records"; }
    std::string HelpFile() override { return ""; }
    std::int32_t HelpContextID() override { return 0; }
    std::int32_t Bitmap() override { return 0; }
    std::string Category() override { return "Fake"; }
    void OnCreate(const host::Ref<host::IApplication>&) override {}
    // Changes its own state, so the button can only be right afterwards if the window asks again
    // after a click.
    void OnClick() override {
        ++clicks;
        enabled = !enabled;
    }
};

TEST_F(QtWindows, CommandWindowFollowsTheCommand) {
    auto command = std::make_shared<FakeCommand>();
    auto picture = std::make_shared<forms::Picture>(17, 17, forms::Picture::kWhite);
    picture->setPixel(0, 0, forms::Picture::kGreen);
    picture->setPixel(16, 16, forms::Picture::kRed);
    forms::qt::CommandWindow window(command, picture);
    QAction* button = window.commandAction();
    EXPECT_EQ(button->text(), "Lines");
    EXPECT_EQ(button->toolTip(), "Make lines");
    EXPECT_EQ(button->statusTip(), "Makes lines from records");
    // Taken at the picture's own size of 17 by 17, so no scaling blends the corner pixels. The
    // values compared are opaque, with FF as the alpha byte on top.
    const QImage icon = button->icon().pixmap(17, 17).toImage();
    EXPECT_EQ(icon.pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(icon.pixel(16, 16), 0xFFFF0000u);
    EXPECT_EQ(icon.pixel(8, 8), 0xFFFFFFFFu);

    // The constructor asks once, so the button is right before the window is first activated.
    EXPECT_EQ(command->enabledAsked, 1);
    EXPECT_FALSE(button->isEnabled());
    // Sends the window the events of losing and regaining activation. With true, a modal dialog of
    // the program is up while the window is left and hidden again before it comes back.
    const auto activate = [&](bool fromOwnModal) {
        QDialog modal;
        if (fromOwnModal) {
            modal.setModal(true);
            modal.show();
        }
        QEvent leave(QEvent::WindowDeactivate), back(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &leave);
        modal.hide();
        QApplication::sendEvent(&window, &back);
    };
    command->enabled = true;
    activate(false);
    EXPECT_EQ(command->enabledAsked, 2);
    EXPECT_TRUE(button->isEnabled());

    button->trigger();  // the fake disables itself when clicked
    EXPECT_EQ(command->clicks, 1);
    // Asked again right after the click, without any activation.
    EXPECT_EQ(command->enabledAsked, 3);
    EXPECT_FALSE(button->isEnabled());

    // Back from one of the program's own modal windows: not asked again (a failing Enabled that
    // reports in a window would bring that window back for ever).
    activate(true);
    EXPECT_EQ(command->enabledAsked, 3);
}

// The tool's own dialog in a real window, over a map with a table and a point layer, from the
// first pick to a finished run. The window is saved as pictures under the build folder, for a
// person to look at.
TEST_F(QtWindows, ToolDialogMakesLinesInARealWindow) {
    test::DialogSession session;
    // Gives the session's context a Qt run time, so the dialog opens real windows instead of being
    // answered by a script.
    session.context().userInterface = std::make_shared<forms::qt::QtRuntime>();
    session.map().addTable(test::memoryData(wkbNone,
                                            {test::realField("FromX"), test::realField("FromY"),
                                             test::realField("ToX"), test::realField("ToY")},
                                            3),
                           0, "trips");
    session.map().addLayer(
        test::memoryData(wkbPoint, {test::realField("Height"), test::realField("Weight")}, 2), 0,
        "stops");
    const QString pictures = QStringLiteral(QUORVANE_BINARY_DIR "/qt-screenshots");
    QDir().mkpath(pictures);
    const std::string output = session.dir().file("lines.shp");

    frmQuorvane dlg;
    std::vector<std::string> boxes;
    whenShown<QDialog>([&](QDialog& window) {
        window.grab().save(pictures + "/frmQuorvane-loaded.png");
        auto* inputs = child<QComboBox>(window, "cmbLayers");
        EXPECT_EQ(itemsOf(inputs), QStringList({"trips : Table", "stops : Shapefile"}));
        // Until an input is picked, neither the fields nor the output can be set.
        EXPECT_FALSE(child(window, "frmFields")->isEnabled());
        EXPECT_FALSE(child(window, "txtLine")->isEnabled());

        // With nothing chosen yet, Down picks the first entry, the table trips.
        QTest::keyClick(inputs, Qt::Key_Down);
        EXPECT_EQ(dlg.sInputName, "trips");
        EXPECT_TRUE(child(window, "txtLine")->isEnabled());
        EXPECT_TRUE(child<QLineEdit>(window, "txtLine")->isReadOnly());
        EXPECT_TRUE(child<QRadioButton>(window, "optAllRecs")->isChecked());
        // The choices for cmbField(0) to cmbField(5), in index order. The third and the sixth stay
        // without a field.
        const char* fields[6] = {"FromX", "FromY", "[None]", "ToX", "ToY", "[None]"};
        for (int i = 0; i < 6; ++i) {
            auto* list = child<QComboBox>(window, ("cmbField(" + std::to_string(i) + ")").c_str());
            ASSERT_TRUE(list->isEnabled());
            // findText gives -1 for an absent entry, and the ASSERT keeps that from being passed
            // on as a choice.
            const int entry = list->findText(fields[i]);
            ASSERT_GE(entry, 0) << fields[i];
            emit list->activated(entry);
            EXPECT_EQ(dlg.cmbField(static_cast<std::int16_t>(i)).Text(), fields[i]);
        }

        // Armed before the click on the output box, as that click returns only when the chooser
        // has closed.
        whenShown<QFileDialog>([&](QFileDialog& chooser) {
            chooser.selectFile(QString::fromStdString(output));
            static_cast<QDialog&>(chooser).accept();
        });
        QTest::mouseClick(child(window, "txtLine"), Qt::LeftButton);
        EXPECT_EQ(child<QLineEdit>(window, "txtLine")->text().toStdString(), output);
        EXPECT_TRUE(child(window, "cmdProcess")->isEnabled()) << dlg.processBlockedBecause();
        window.grab().save(pictures + "/frmQuorvane-ready.png");

        // Waits for the question asked at the end of the run, which comes up inside the click on
        // cmdProcess.
        whenShown<QMessageBox>([&](QMessageBox& box) {
            boxes.push_back(box.windowTitle().toStdString());
            // The run put the pointer back before it asked.
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            box.button(QMessageBox::No)->click();
        });
        QTest::mouseClick(child(window, "cmdProcess"), Qt::LeftButton);
    });
    dlg.Show();
    // Exactly one question was asked. Nothing in the step closes the dialog, so the next line
    // shows that a finished run unloads it.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Add Layer?"}));
    EXPECT_FALSE(dlg.Loaded());
    EXPECT_TRUE(std::ifstream(output).good());
}

// Answers the modal windows that come up, one step each, from the event loop of the modal show
// running then, and logs what came up. A window beyond the steps is logged as well and left
// without harm: a chooser with `wayOut`, a box with No or OK. So a loop that keeps asking ends
// and fails instead of hanging.
class ModalUser {
public:
    using Step = std::function<void(QWidget&)>;

    // Construct it just before the action that opens windows. The window that is modal at that
    // moment becomes the owner and is never answered.
    ModalUser(std::vector<Step> steps, std::string wayOut)
        : steps_(std::move(steps)),
          wayOut_(std::move(wayOut)),
          owner_(QApplication::activeModalWidget()) {
        // Capturing this is sound because the timer is a member and goes with the object, so no
        // poll runs afterwards.
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }

    const std::vector<std::string>& log() const { return log_; }

private:
    void poll() {
        QWidget* window = QApplication::activeModalWidget();
        // The timer goes on firing while a window is open, so a window is marked when it is taken
        // and passed over from then on. The mark is set before the step, since a step may open a
        // further window and start a nested loop.
        if (!window || window == owner_ || window->property("answered").toBool()) return;
        window->setProperty("answered", true);
        if (auto* chooser = qobject_cast<QFileDialog*>(window)) {
            log_.push_back("chooser " + chooser->windowTitle().toStdString());
        } else if (auto* box = qobject_cast<QMessageBox*>(window)) {
            log_.push_back("box " + box->windowTitle().toStdString());
        } else {
            log_.push_back(std::string("window ") + window->metaObject()->className());
        }
        // The index moves on before the step is called, so a poll from a loop nested inside it
        // takes the following step, not the same one again.
        if (next_ < steps_.size()) {
            steps_[next_++](*window);
            return;
        }
        log_.back() += " (beyond the steps)";
        if (auto* chooser = qobject_cast<QFileDialog*>(window)) {
            // The chooser is left with an accepted name rather than a cancel; wayOut should
            // therefore be a path that the caller lets pass without another question.
            chooser->selectFile(QString::fromStdString(wayOut_));
            static_cast<QDialog*>(chooser)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(window)) {
            // Prefers No and falls back to OK for a box that has no such button.
            QAbstractButton* no = box->button(QMessageBox::No);
            (no ? no : box->button(QMessageBox::Ok))->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        }
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::string wayOut_;
    QWidget* owner_;  // the window the user works in, which is no answer's
    std::vector<std::string> log_;
    QTimer timer_;
};

ModalUser::Step acceptName(std::string path) {
    // The path is captured by value, as the step runs long after this function has returned. A
    // window of another kind fails the step and is left open for the watchdog.
    return [path](QWidget& window) {
        auto* chooser = qobject_cast<QFileDialog*>(&window);
        ASSERT_NE(chooser, nullptr);
        chooser->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(chooser)->accept();
    };
}

ModalUser::Step pressButton(QMessageBox::StandardButton which) {
    // Checks that the button exists before pressing it, so a box with other buttons is a failure
    // and not a crash.
    return [which](QWidget& window) {
        auto* box = qobject_cast<QMessageBox*>(&window);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(which), nullptr);
        box->button(which)->click();
    };
}

// The chooser that comes back after a refused name or a No: Escape gives up the choice, and the
// output box keeps the path chosen before.
TEST_F(QtWindows, ToolDialogEscapeInTheReopenedChooserKeepsTheOutput) {
    test::DialogSession session;
    session.context().userInterface = std::make_shared<forms::qt::QtRuntime>();
    session.map().addTable(
        test::memoryData(wkbNone, {test::realField("FromX"), test::realField("FromY"),
                                   test::realField("ToX"), test::realField("ToY")}),
        0, "trips");
    // Both files exist on disk, but only this one is also a layer of the map. The two lead to
    // different boxes: a refusal with OK, and a question with Yes and No.
    const std::string shown = session.dir().file("shown.shp");
    const std::string outside = session.dir().file("outside.shp");
    for (const std::string& path : {shown, outside})
        test::writeFixture("ESRI Shapefile", path, test::records(wkbPoint, {}));
    session.map().addLayer(shown);
    // Only chosen as a name and never written, so accepting it raises no question.
    const std::string earlier = session.dir().file("earlier.shp");

    struct Case {
        const char* what;
        std::string chosen;
        ModalUser::Step answer;
        std::string box;
    };
    const Case cases[] = {
        {"a name the map shows", shown, pressButton(QMessageBox::Ok), "box Error"},
        {"an existing file, answered No", outside, pressButton(QMessageBox::No), "box Warning!"},
    };
    frmQuorvane dlg;
    whenShown<QDialog>([&](QDialog& window) {
        QTest::keyClick(child<QComboBox>(window, "cmbLayers"), Qt::Key_Down);
        auto* box = child<QLineEdit>(window, "txtLine");
        {
            // The inner block ends this user before the cases begin, so its timer cannot answer a
            // window meant for the next one.
            ModalUser user({acceptName(earlier)}, earlier);
            QTest::mouseClick(box, Qt::LeftButton);
        }
        ASSERT_EQ(box->text().toStdString(), earlier);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Three windows are expected: the chooser accepts the name, the box is answered, and
            // Escape leaves the chooser that comes back. A fourth would be logged as beyond the
            // steps and fail the comparison.
            ModalUser user({acceptName(c.chosen), c.answer, [](QWidget& w) { pressEscape(w); }},
                           session.dir().file("way-out.shp"));
            // Returns only after all of these windows are closed, so the log is complete on the
            // next line.
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(user.log(), (std::vector<std::string>{"chooser Output Line Shapefile", c.box,
                                                            "chooser Output Line Shapefile"}));
            // Widget and control are both checked, as a refused name must stay in neither.
            EXPECT_EQ(box->text().toStdString(), earlier);
            EXPECT_EQ(dlg.txtLine.Text(), earlier);
        }
        dlg.Unload();
    });
    dlg.Show();
    // The attribute table of the existing shapefile is still there, so answering No deleted
    // nothing.
    EXPECT_TRUE(std::ifstream(session.dir().file("outside.dbf")).good());
}

}  // namespace
