#pragma once
#include <QString>
#include <string>

namespace host::qgis {

// The host speaks UTF-8; QGIS speaks QString.
inline std::string utf8(const QString& s) { return s.toStdString(); }
inline QString qtext(const std::string& s) { return QString::fromStdString(s); }

}  // namespace host::qgis
