/*
 * Runs a callable and turns whatever it throws into a modal critical message box. The handlers
 * differ only in the text they draw from the failure; showFailure builds the box for them all.
 * Once the box is closed, control returns normally to the caller.
 */
#include "forms/qt/guarded_call.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <exception>
#include <string>

#include "forms/qt/text_conversion.h"
#include "forms/runtime.h"
#include "host/host_error.h"

namespace forms::qt {
namespace {

void showFailure(QWidget* owner, const std::string& what) {
    const QString title = owner && !owner->window()->windowTitle().isEmpty()
                              ? owner->window()->windowTitle()
                              : QCoreApplication::applicationName();
    QMessageBox box(
        QMessageBox::Critical, title,
        QStringLiteral("This action failed and was not completed:\n\n") + plainLines(what),
        QMessageBox::Ok, owner);
    // Without this, Qt could take a failure text with tags in it for rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void guarded(QWidget* owner, const std::function<void()>& action) {
    try {
        action();
    } catch (const host::HostError& e) {
        showFailure(owner, e.description() + " (" + std::to_string(e.number()) + ")");
    } catch (const std::exception& e) {
        showFailure(owner, e.what());
    } catch (const ScriptEnded& e) {
        // ScriptEnded is no std::exception; without its own handler its reason would be lost to
        // the catch-all.
        showFailure(owner, e.reason);
    } catch (...) {
        showFailure(owner, "an unknown failure");
    }
}

}  // namespace forms::qt
