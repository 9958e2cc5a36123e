#pragma once

#include <QString>
#include <functional>

class QWidget;

// Message boxes of the tool. Tests install a handler that records what would be shown, so
// that no modal box blocks them.
namespace UiMessages {

using Handler = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

// An information box with an OK button; the text is shown as given (translate before).
void Show(QWidget* parent, const QString& text, const QString& caption = QString());
// A command error's text: top-most, with an empty caption.
void ShowError(QWidget* parent, const QString& text);
// Replaces the boxes by the handler; an empty handler restores them.
void SetHandler(Handler handler);

}  // namespace UiMessages
