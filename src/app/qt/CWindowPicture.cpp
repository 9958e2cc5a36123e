/*
 * Sees every event of the application through an event filter and records which windows have
 * painted. After a paint or a change of the filling property, it posts one check to the event
 * loop. The check takes the picture once the top window is visible, painted and no longer filling.
 * A single-shot timer takes it after kLongestWait all the same, and Take lets the callback run
 * only once.
 */
#include "app/qt/CWindowPicture.h"

#include <QApplication>
#include <QDialog>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QWidget>

#include "base/qt/UiWindowFilling.h"

CWindowPicture::CWindowPicture(QDialog& window, std::function<void()> take)
    : window_(window), take_(std::move(take)) {
    qApp->installEventFilter(this);
    longest_.setSingleShot(true);
    connect(&longest_, &QTimer::timeout, this, &CWindowPicture::Take);
    longest_.start(kLongestWait);
}

CWindowPicture::~CWindowPicture() {
    qApp->removeEventFilter(this);
}

bool CWindowPicture::eventFilter(QObject* watched, QEvent* event) {
    // After the picture, every event passes unexamined, and only widgets are considered.
    if (taken_ || !watched->isWidgetType()) {
        return false;
    }
    const auto* widget = static_cast<const QWidget*>(watched);
    switch (event->type()) {
        case QEvent::Paint:
            // Seen before the paint is done: the check runs after it.
            painted_.insert(widget->window());
            PostCheck();
            break;
        case QEvent::Hide:
            if (widget->isWindow()) {
                // A window that hides must paint again after it next shows before it counts as
                // painted.
                painted_.erase(widget);
            }
            break;
        case QEvent::DynamicPropertyChange:
            if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() ==
                UiWindowFilling::kProperty) {
                PostCheck();
            }
            break;
        default:
            break;
    }
    return false;
}

QWidget* CWindowPicture::Top() const {
    QWidget* top = QApplication::activeModalWidget();
    return top != nullptr ? top : static_cast<QWidget*>(&window_);
}

void CWindowPicture::PostCheck() {
    // Many paints in one pass of the event loop post a single check.
    if (!checkPosted_) {
        checkPosted_ = true;
        QTimer::singleShot(0, this, &CWindowPicture::Check);
    }
}

void CWindowPicture::Check() {
    checkPosted_ = false;
    const QWidget* top = Top();
    if (top->isVisible() && painted_.count(top) != 0 && !UiWindowFilling::IsFilling(top)) {
        Take();
    }
}

void CWindowPicture::Take() {
    // Both the timer and the check can reach this point, and the flag keeps the callback to one
    // call.
    if (taken_) {
        return;
    }
    taken_ = true;
    longest_.stop();
    qApp->removeEventFilter(this);
    take_();
}
