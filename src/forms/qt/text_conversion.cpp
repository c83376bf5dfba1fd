/*
 * Converts between UTF-8 strings and QString, and evens out line ends for display.
 */
#include "forms/qt/text_conversion.h"

namespace forms::qt {

QString toQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string fromQt(const QString& text) { return text.toUtf8().toStdString(); }

QString plainLines(const std::string& text) {
    QString lines = toQt(text);
    // Pairs go first; otherwise each CR LF would become two line feeds.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

}  // namespace forms::qt
