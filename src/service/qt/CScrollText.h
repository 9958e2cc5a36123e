#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

class QAbstractSlider;

// The number beside a scroll bar: every 100 ms it shows the bar's position when that changed,
// however the position came about (the user, a binding, values read from the scanner).
class CScrollText : public QLabel {
    Q_OBJECT
public:
    explicit CScrollText(QAbstractSlider* bar, QWidget* parent = nullptr);

    // One check of the timer.
    void Follow();

private:
    QPointer<QAbstractSlider> bar_;
    int shown_ = -1;
    QTimer timer_;
};
