#include "base/qt/UiMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace UiMessages {

namespace {
Handler& ActiveHandler() {
    static Handler handler;
    return handler;
}

void Box(QWidget* parent, const QString& caption, const QString& text, bool topMost) {
    if (ActiveHandler()) {
        ActiveHandler()(parent, caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    if (topMost) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    box.exec();
}
}  // namespace

void Show(QWidget* parent, const QString& text, const QString& caption) {
    // A box without a caption of its own carries the application's name, as system boxes do.
    Box(parent, caption.isNull() ? QApplication::applicationName() : caption, text, false);
}

void ShowError(QWidget* parent, const QString& text) {
    Box(parent, QString(""), text, true);
}

void SetHandler(Handler handler) {
    ActiveHandler() = std::move(handler);
}

}  // namespace UiMessages
