#pragma once

#include <QString>
#include <functional>

class QWidget;

// Message boxes of the tool, each with the icon of what it says: information for a result or
// a notice, a warning for input the tool cannot take, critical for a failure. Tests install
// a handler that records what would be shown, so that no modal box blocks them; an unattended
// run installs one that writes the boxes to standard error.
namespace UiMessages {

enum class Icon { Information, Warning, Critical };

using Handler =
    std::function<void(QWidget* parent, const QString& caption, const QString& text, Icon icon)>;

// An information box with an OK button; the text is shown as given (translate before).
void Show(QWidget* parent, const QString& text, const QString& caption = QString());
// Input the tool cannot take (a bad value typed into a window).
void ShowWarning(QWidget* parent, const QString& text, const QString& caption = QString());
// A failure, a command error's text above all: top-most, with an empty caption unless one is
// given.
void ShowError(QWidget* parent, const QString& text, const QString& caption = QString(""));
// Replaces the boxes by the handler; an empty handler restores them.
void SetHandler(Handler handler);

}  // namespace UiMessages
