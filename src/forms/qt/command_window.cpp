/*
 * Builds a main window around one command: a single QAction carries the command's texts and
 * picture on the toolbar, and its trigger runs the command's click. Calls into the command go
 * through guarded, and the button's enabled state is asked again after a click and on activation,
 * except when the window returns from a modal window of the program.
 */
#include "forms/qt/command_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

#include "forms/qt/guarded_call.h"
#include "forms/qt/picture_image.h"
#include "forms/qt/text_conversion.h"

namespace forms::qt {

CommandWindow::CommandWindow(host::Ref<host::ICommand> command,
                             const std::shared_ptr<Picture>& picture)
    : command_(std::move(command)) {
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("Quorvane"));
    action_ = new QAction(this);
    action_->setObjectName(QStringLiteral("commandButton"));
    // The three texts are read in one guarded step, so a failure in Caption leaves the tooltip and
    // message unread as well.
    guarded(this, [&] {
        action_->setText(toQt(command_->Caption()));
        action_->setToolTip(toQt(command_->Tooltip()));
        action_->setStatusTip(toQt(command_->Message()));
    });
    auto* tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (picture && picture->Width() > 0) {
        action_->setIcon(QIcon(QPixmap::fromImage(toImage(*picture))));
        // The picture's own size: scaling a 16-colour bitmap only blurs it.
        tools->setIconSize(QSize(picture->Width(), picture->Height()));
    }
    tools->addAction(action_);
    connect(action_, &QAction::triggered, this, [this] {
        guarded(this, [this] { command_->OnClick(); });
        refreshEnabled();
    });

    auto* quit = menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto* hint = new QLabel(QStringLiteral("Click the tool's button to open its dialog."), this);
    hint->setMargin(12);
    setCentralWidget(hint);
    statusBar();
    refreshEnabled();
}

void CommandWindow::refreshEnabled() {
    // Stays false when Enabled fails, which leaves the button disabled.
    bool enabled = false;
    guarded(this, [&] { enabled = command_->Enabled(); });
    action_->setEnabled(enabled);
}

bool CommandWindow::event(QEvent* event) {
    // Opening a modal dialog sets the flag; closing it activates the window, which skips the
    // question once and clears the flag, so a later return from another program asks Enabled
    // again.
    if (event->type() == QEvent::WindowDeactivate) {
        leftForModal_ = QApplication::activeModalWidget() != nullptr;
    } else if (event->type() == QEvent::WindowActivate) {
        if (!leftForModal_) refreshEnabled();
        leftForModal_ = false;
    }
    return QMainWindow::event(event);
}

}  // namespace forms::qt
