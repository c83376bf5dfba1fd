#pragma once
#include <QMainWindow>
#include <memory>

#include "forms/picture.h"
#include "host/command.h"
#include "host/ref.h"

class QAction;

namespace forms::qt {

// The host application's window: a toolbar with one button for the command, showing its picture
// and caption, its tooltip on hover and its message in the status bar. The button follows the
// command's Enabled, asked when the window is built, whenever it becomes active and after every
// click; a click runs the command's OnClick.
class CommandWindow : public QMainWindow {
public:
    // `picture`: the command's button picture; nullptr for none.
    CommandWindow(host::Ref<host::ICommand> command, const std::shared_ptr<Picture>& picture);

    QAction* commandAction() const { return action_; }
    void refreshEnabled();

protected:
    bool event(QEvent* event) override;

private:
    host::Ref<host::ICommand> command_;
    QAction* action_;
    // Set when the window gave way to one of the program's own modal windows: coming back from
    // it asks Enabled no more (the click asks), so a failing Enabled that reports in a window
    // cannot bring itself back again and again.
    bool leftForModal_ = false;
};

}  // namespace forms::qt
