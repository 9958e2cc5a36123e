#pragma once

#include <QWidget>

// A picture of one of the scanner's inputs as the factory windows show it, drawn rather than
// loaded: the stop key red, the start key green, the power key cyan, the registration sensor
// a "Regist" plate; each grey while it is not operated.
class CKeyPicture : public QWidget {
    Q_OBJECT
public:
    enum class Input { StopKey, StartKey, PowerKey, RegistrationSensor };

    explicit CKeyPicture(Input input, QWidget* parent = nullptr);

    Input Kind() const { return input_; }
    bool On() const { return on_; }
    void SetOn(bool on);
    // The bit of the 32-bit sensor state that shows the input (31, 30, 29 or 1).
    static int Bit(Input input);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Input input_;
    bool on_ = false;
};
