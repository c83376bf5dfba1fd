/*
 * Shows Qt's save dialog for a chooser request and returns the selected path. The request's filter
 * is first rewritten by qtNameFilters into Qt's form, then split again into the list the dialog
 * takes.
 */
#include "forms/qt/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "forms/qt/text_conversion.h"

namespace forms::qt {

QString qtNameFilters(const std::string& filter) {
    const QStringList parts = toQt(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Steps over whole pairs, so a last description without a pattern is dropped: "A|*.a|B" gives
    // one entry.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        if (pattern.isEmpty()) continue;
        // Qt separates the patterns of one entry by blanks, not semicolons.
        const QString patterns = QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString ownEnd = QLatin1Char('(') + pattern + QLatin1Char(')');
        // For "Image (*.bmp;*.gif)|*.bmp;*.gif" the ending is cut off, leaving "Image", and the
        // entry becomes "Image (*.bmp *.gif)".
        QString entry = description.endsWith(ownEnd) ? description.chopped(ownEnd.size()).trimmed()
                                                     : description.trimmed();
        if (!entry.isEmpty()) entry += QLatin1Char(' ');
        entries << entry + QLatin1Char('(') + patterns + QLatin1Char(')');
    }
    return entries.join(QLatin1String(";;"));
}

std::optional<std::string> chooseSaveFile(QWidget* owner, const FileChooserRequest& request) {
    QFileDialog dialog(owner, toQt(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QString filters = qtNameFilters(request.filter);
    // Splitting an empty string would give one empty filter, so the dialog keeps its default
    // instead.
    if (!filters.isEmpty()) dialog.setNameFilters(filters.split(QLatin1String(";;")));
    if (!request.fileName.empty()) {
        const QFileInfo last(toQt(request.fileName));
        // A file name without a folder resolves against the current directory.
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return fromQt(chosen.front());
}

}  // namespace forms::qt
