/*
 * Shows the tool's message boxes through one function, Box, that an installed handler can take
 * over. The three public calls differ only in icon, caption default and whether the box stays on
 * top. The handler lives in a function-local static, so SetHandler affects every later box in the
 * process.
 */
#include "base/qt/UiMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace UiMessages {

namespace {
// Created on first use, so a handler set before any box is shown is already in place when one is
// needed.
Handler& ActiveHandler() {
    static Handler handler;
    return handler;
}

QMessageBox::Icon BoxIcon(Icon icon) {
    switch (icon) {
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Critical:
            return QMessageBox::Critical;
        case Icon::Information:
            break;
    }
    return QMessageBox::Information;
}

void Box(QWidget* parent, const QString& caption, const QString& text, Icon icon, bool topMost) {
    if (ActiveHandler()) {
        // The handler gets parent, caption, text and icon, but not the top-most flag, and no box
        // is built.
        ActiveHandler()(parent, caption, text, icon);
        return;
    }
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, parent);
    if (topMost) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // Modal: control returns only after the user closes the box.
    box.exec();
}

// A box without a caption of its own carries the application's name, as system boxes do.
QString CaptionOrName(const QString& caption) {
    // Only a null QString counts as no caption. ShowError's default of QString("") is empty but
    // not null, so its boxes keep an empty caption, while Show and ShowWarning default to the
    // application's name.
    return caption.isNull() ? QApplication::applicationName() : caption;
}
}  // namespace

void Show(QWidget* parent, const QString& text, const QString& caption) {
    Box(parent, CaptionOrName(caption), text, Icon::Information, false);
}

void ShowWarning(QWidget* parent, const QString& text, const QString& caption) {
    Box(parent, CaptionOrName(caption), text, Icon::Warning, false);
}

void ShowError(QWidget* parent, const QString& text, const QString& caption) {
    // The only kind of box that is placed top-most.
    Box(parent, CaptionOrName(caption), text, Icon::Critical, true);
}

void SetHandler(Handler handler) {
    // An empty std::function tests false in Box, so Box goes back to real boxes.
    ActiveHandler() = std::move(handler);
}

}  // namespace UiMessages
