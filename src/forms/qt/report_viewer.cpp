/*
 * Shows the stored report in a modal dialog and returns when the user closes it. The dialog is
 * built anew for each showing, from the text held at that moment, so the text must be set first.
 * The text is kept afterwards and can be shown again.
 */
#include "forms/qt/report_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "forms/qt/text_conversion.h"
#include "forms/qt/window_owner.h"

namespace forms::qt {

void ReportViewer::Show(bool value) {
    if (!value) return;
    QDialog window(ownerWindow(mainWindow_.data()));
    window.setObjectName(QStringLiteral("reportViewer"));
    window.setWindowTitle(QStringLiteral("Error Report"));
    // Both widgets are children of the dialog on the stack and are deleted with it.
    auto* text = new QPlainTextEdit(plainLines(text_), &window);
    text->setObjectName(QStringLiteral("reportText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Some platforms (offscreen, minimal) name no fixed font of their own.
    if (!QFontInfo(fixed).fixedPitch()) {
        fixed.setFamily(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
    }
    text->setFont(fixed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    // The Close button has the reject role, so pressing it emits rejected; without this connection
    // it would not close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    window.resize(720, 360);
    window.exec();
}

}  // namespace forms::qt
