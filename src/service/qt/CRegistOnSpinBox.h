#pragma once

#include <QAbstractSpinBox>
#include <functional>

// The "Regist On" field with its up-down arrows: a text field whose arrows (and the arrow
// keys, Page Up and Down, the wheel) hand each step to the given stepper, which answers the
// field's new text. The field takes any text; the window checks it when it is written.
class CRegistOnSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    // (text, up) -> new text
    using Stepper = std::function<QString(const QString& text, bool up)>;

    explicit CRegistOnSpinBox(QWidget* parent = nullptr);

    void SetStepper(Stepper stepper) { stepper_ = std::move(stepper); }
    QString Text() const;
    void SetText(const QString& text);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    Stepper stepper_;
};
