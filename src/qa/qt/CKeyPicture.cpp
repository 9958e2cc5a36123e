/*
 * Draws one scanner input as a fixed-size widget: a rounded "Regist" plate for the registration
 * sensor, otherwise a coloured disc with a white key symbol. A disabled widget draws grey whatever
 * its state. SetOn repaints only on a change, and Bit maps each input to its bit in the sensor
 * state word.
 */
#include "qa/qt/CKeyPicture.h"

#include <QPainter>
#include <QPainterPath>

CKeyPicture::CKeyPicture(Input input, QWidget* parent) : QWidget(parent), input_(input) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An unchanged state causes no repaint, so a timer that sets the same value on every tick does not
// redraw the key.
void CKeyPicture::SetOn(bool on) {
    if (on != on_) {
        on_ = on;
        update();
    }
}

int CKeyPicture::Bit(Input input) {
    switch (input) {
        case Input::StopKey:
            return 31;
        case Input::StartKey:
            return 30;
        case Input::PowerKey:
            return 29;
        case Input::RegistrationSensor:
            return 1;
    }
    // This covers a value outside the enumeration and gives the registration sensor's bit.
    return 1;
}

QSize CKeyPicture::sizeHint() const {
    // The plate is wider than tall so that its text fits, while the keys are square.
    return input_ == Input::RegistrationSensor ? QSize(64, 36) : QSize(40, 40);
}

void CKeyPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0xB4, 0xB4, 0xB4);
    // The 3-pixel margin keeps the 1.5-pixel outline inside the widget.
    const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
    const bool enabled = isEnabled();
    if (input_ == Input::RegistrationSensor) {
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(on_ && enabled ? QColor(0xFF, 0xD7, 0x00) : grey);
        painter.drawRoundedRect(area, 4, 4);
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(area, Qt::AlignCenter, "Regist");
        return;
    }
    QColor colour = grey;
    if (on_ && enabled) {
        colour = input_ == Input::StopKey    ? QColor(0xE0, 0x10, 0x10)
                 : input_ == Input::StartKey ? QColor(0x10, 0xB0, 0x30)
                                             : QColor(0x00, 0xC8, 0xE0);
    }
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(colour);
    painter.drawEllipse(area);
    // The symbol on the key: a square (stop), a triangle (start), the power sign.
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::white);
    const QPointF c = area.center();
    // r is a quarter of the disc's width, so each symbol spans about half the disc. For example, a
    // 40-pixel key has a 34-pixel area, which gives r 8.5 and a stop square 11.9 pixels wide.
    const double r = area.width() / 4;
    switch (input_) {
        case Input::StopKey:
            painter.drawRect(QRectF(c.x() - r * 0.7, c.y() - r * 0.7, r * 1.4, r * 1.4));
            break;
        case Input::StartKey: {
            QPainterPath triangle;
            triangle.moveTo(c.x() - r * 0.6, c.y() - r);
            triangle.lineTo(c.x() + r, c.y());
            triangle.lineTo(c.x() - r * 0.6, c.y() + r);
            triangle.closeSubpath();
            painter.drawPath(triangle);
            break;
        }
        default:
            painter.setBrush(Qt::NoBrush);
            // Qt angles are in sixteenths of a degree. The arc starts at 120° and runs 300° to
            // 60°, which leaves a gap at the top where the vertical stroke enters.
            painter.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120 * 16, 300 * 16);
            painter.drawLine(QPointF(c.x(), c.y() - r * 1.3), QPointF(c.x(), c.y()));
            break;
    }
}
