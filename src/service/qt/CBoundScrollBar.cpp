/*
 * A scroll bar that writes each user move back through the subclass's Store and then calls the
 * change callback.
 */
#include "service/qt/CBoundScrollBar.h"

#include <algorithm>

CBoundScrollBar::CBoundScrollBar(int minimum, int maximum, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    setRange(minimum, maximum);
    setSingleStep(1);
    // A range of 0 to 255 gives a page step of 25; ranges under 10 step by 1.
    setPageStep(std::max(1, (maximum - minimum) / 10));
    // Reachable with Tab, so that the arrows, Page Up/Down, Home and End move it.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QScrollBar::valueChanged, this, &CBoundScrollBar::PositionChanged);
}

void CBoundScrollBar::ShowBoundValue(int value) {
    binding_ = true;
    setValue(value);
    binding_ = false;
    bound_ = true;
}

void CBoundScrollBar::PositionChanged(int value) {
    // Skips moves made by ShowBoundValue and any move before the first binding.
    if (binding_ || !bound_) {
        return;
    }
    Store(value);
    if (changed_) {
        changed_();
    }
}
