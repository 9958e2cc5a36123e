#pragma once

#include <QWidget>

// One of the scanner inputs the key and sensor windows show: the stop, start and power keys and the
// registration sensor, drawn in its colour while the scanner reports it operated and in grey
// while it does not.
class CSensorInputPicture : public QWidget {
    Q_OBJECT
public:
    enum class Input { StopKey, StartKey, PowerKey, RegistrationSensor };

    explicit CSensorInputPicture(Input input, QWidget* parent = nullptr);

    void SetOn(bool on);
    bool On() const { return on_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintKey(QPainter& painter, const QRectF& area, const QColor& colour);
    void PaintPowerSymbol(QPainter& painter, const QRectF& area, const QColor& colour);

    Input input_;
    bool on_ = false;
};
