/*
 * Stores and reads a window's "still filling" flag as a Qt dynamic property under kProperty.
 */
#include "base/qt/UiWindowFilling.h"

#include <QVariant>
#include <QWidget>

namespace UiWindowFilling {

void SetFilling(QWidget* window, bool filling) {
    window->setProperty(kProperty, filling);
}

bool IsFilling(const QWidget* window) {
    // A window that never set the property gives an invalid QVariant, which toBool reads as false.
    return window->property(kProperty).toBool();
}

}  // namespace UiWindowFilling
