#pragma once

class QWidget;

// A window that fills itself after it shows (a monitor waiting for its first reading) says so,
// so that an unattended picture of it waits until it is filled rather than a fixed time.
namespace UiWindowFilling {

// The dynamic property that holds it: true while the window is still filling.
inline constexpr const char* kProperty = "uiWindowFilling";

void SetFilling(QWidget* window, bool filling);
bool IsFilling(const QWidget* window);

}  // namespace UiWindowFilling
