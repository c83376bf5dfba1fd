#pragma once
#include <QString>
#include <optional>
#include <string>

#include "forms/runtime.h"

class QWidget;

namespace forms::qt {

// Qt's name filters for a filter of description|pattern pairs ("Shape (*.shp)|*.shp" gives
// "Shape (*.shp)"), separated by ";;". Qt takes the patterns from the parentheses that end an
// entry, so a description that does not end in its patterns gets them appended.
QString qtNameFilters(const std::string& filter);

// A modal save-file chooser with the request's title and filter, opening with its file name. It
// adds no extension and asks nothing about an existing file. The chosen full path, or nothing
// on cancel.
std::optional<std::string> chooseSaveFile(QWidget* owner, const FileChooserRequest& request);

}  // namespace forms::qt
