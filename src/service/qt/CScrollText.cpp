#include "service/qt/CScrollText.h"

#include <QAbstractSlider>

CScrollText::CScrollText(QAbstractSlider* bar, QWidget* parent) : QLabel(parent), bar_(bar) {
    // Wide enough for the largest value, so the bars do not move as the numbers grow.
    setMinimumWidth(fontMetrics().horizontalAdvance("8888") + 4);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Follow();
    connect(&timer_, &QTimer::timeout, this, &CScrollText::Follow);
    timer_.start(100);
}

void CScrollText::Follow() {
    if (bar_ == nullptr || bar_->value() == shown_) {
        return;
    }
    shown_ = bar_->value();
    setText(QString::asprintf("%d", shown_));
}
