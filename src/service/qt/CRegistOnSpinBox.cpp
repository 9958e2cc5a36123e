/*
 * Exposes the spin box's line edit as plain text and turns each step into calls to the stepper set
 * by the owner.
 */
#include "service/qt/CRegistOnSpinBox.h"

#include <QLineEdit>

CRegistOnSpinBox::CRegistOnSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignRight);
    setKeyboardTracking(true);
}

QString CRegistOnSpinBox::Text() const {
    return lineEdit()->text();
}

void CRegistOnSpinBox::SetText(const QString& text) {
    lineEdit()->setText(text);
}

void CRegistOnSpinBox::stepBy(int steps) {
    if (!stepper_) {
        return;
    }
    const bool up = steps > 0;
    // Each unit of steps is one stepper call on the latest text; for example, stepBy(-3) makes
    // three calls with up false. Without a stepper, steps do nothing.
    for (int i = 0; i < std::abs(steps); ++i) {
        SetText(stepper_(Text(), up));
    }
}

QAbstractSpinBox::StepEnabled CRegistOnSpinBox::stepEnabled() const {
    if (!isEnabled() || isReadOnly()) {
        return StepNone;
    }
    return StepUpEnabled | StepDownEnabled;
}
