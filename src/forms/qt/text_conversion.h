#pragma once
#include <QString>
#include <string>

namespace forms::qt {

// Texts of the forms layer are UTF-8.
QString toQt(const std::string& text);
std::string fromQt(const QString& text);
// A text whose lines end in CR LF (or a lone CR) as plain text with LF line ends.
QString plainLines(const std::string& text);

}  // namespace forms::qt
