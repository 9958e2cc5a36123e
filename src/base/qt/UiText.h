#pragma once

#include <QString>
#include <string_view>

class QWidget;

// Texts shown by the windows, through the translation lookup keyed by their English wording.
namespace UiText {

QString Tr(std::string_view english);
// Translates the window's caption and the texts of its child controls (labels, buttons,
// group boxes, check boxes) and the column titles of its lists, and gives it the dialog font
// the translation of "MS Sans Serif/8" names when this system has that face.
void TranslateWindow(QWidget* window);

}  // namespace UiText
