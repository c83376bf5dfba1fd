"""Drives QGIS from a --code driver: a list of steps, each waiting for a condition and then
acting, polled from a timer so that the driver keeps going while a modal window runs its own
event loop. A step that waits too long, an action that raises or a failed check ends the run:
every modal window is closed first (QGIS crashes when it quits with one open), then QGIS exits
with status 1; after the last step it exits with 0."""
import os
import sys
import time
import traceback

from qgis.PyQt.QtCore import QCoreApplication, QTimer
from qgis.PyQt.QtWidgets import QApplication, QDialog

POLL_MS = 50


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def log(text):
    print(f"driver: {text}", file=sys.stderr, flush=True)


def work_path(*parts):
    return os.path.join(os.environ["QUORVANE_WORK"], *parts)


def example_path(name):
    return os.path.abspath(os.path.join(os.environ["QUORVANE_EXAMPLES"], name))


def visible(kind, name=None, title=None):
    """The visible top-level window of a kind (and objectName or title), or None."""
    for widget in QApplication.topLevelWidgets():
        if not isinstance(widget, kind) or not widget.isVisible():
            continue
        if name is not None and widget.objectName() != name:
            continue
        if title is not None and widget.windowTitle() != title:
            continue
        return widget
    return None


def child(parent, kind, name):
    found = parent.findChild(kind, name)
    check(found is not None, f"no {kind.__name__} named {name!r} in {parent.objectName()!r}")
    return found


def close(window):
    """Ends a modal window without asking it (a form's close may ask "Exit now?")."""
    try:
        window.done(0)  # protected in QFileDialog, where reject() does the same
    except (AttributeError, RuntimeError):
        window.reject() if isinstance(window, QDialog) else window.close()


class Steps:
    def __init__(self, timeout_s=30.0):
        self._steps = []
        self._index = 0
        self._timeout = timeout_s
        self._since = None
        self._status = None
        self._timer = QTimer()
        self._timer.timeout.connect(self._tick)

    def wait(self, what, condition, action=None):
        """Waits until condition() is truthy, then runs action(value) from the event loop (an
        action may open a modal window and so return only when it closes)."""
        self._steps.append((what, condition, action))
        return self

    def then(self, what, action):
        return self.wait(what, lambda: True, lambda _: action())

    def start(self):
        self._since = time.monotonic()
        self._timer.start(POLL_MS)

    def fail(self, message):
        if self._status is None:
            log(f"FAILED: {message}")
            self._status = 1

    def _tick(self):
        try:
            if self._status is not None:
                self._finish()
            elif self._index == len(self._steps):
                log("all steps passed")
                self._status = 0
            else:
                self._advance()
        except Exception:  # anything escaping a timer would reach QGIS's own error dialog
            self.fail(traceback.format_exc())

    def _advance(self):
        what, condition, action = self._steps[self._index]
        value = condition()
        if not value:
            if time.monotonic() - self._since > self._timeout:
                self.fail(f"timed out waiting for: {what}")
            return
        log(what)
        self._index += 1
        self._since = time.monotonic()
        if action is not None:
            QTimer.singleShot(0, lambda: self._act(what, action, value))

    def _act(self, what, action, value):
        try:
            action(value)
        except Exception as e:
            detail = str(e) if isinstance(e, Failed) else traceback.format_exc()
            self.fail(f"{what}: {detail}")

    def _finish(self):
        modal = QApplication.activeModalWidget()
        if modal is not None:
            log(f"closing {type(modal).__name__} {modal.objectName()!r}")
            close(modal)
            return
        self._timer.stop()
        QCoreApplication.exit(self._status)
