/*
 * Draws one scanner input as a small fixed-size widget. The stop, start and power keys are rounded
 * squares filled with their colour when on and grey when off, and the power key also gets a
 * ring-and-bar symbol. The registration sensor is an outlined box labelled "Regist", drawn black
 * when on and grey when off. SetOn stores the state and asks for a repaint; paintEvent picks the
 * drawing by the input given at construction.
 */
#include "Scanner/qt/CSensorInputPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// kOff fills any key that is off; kOffText draws the registration sensor's outline and label while
// it is off.
const QColor kOff(0xb4, 0xb4, 0xb4);
const QColor kOffText(0x90, 0x90, 0x90);

}  // namespace

CSensorInputPicture::CSensorInputPicture(Input input, QWidget* parent)
    : QWidget(parent), input_(input) {
    // A fixed policy keeps layouts at sizeHint, so the pictures do not stretch with the window.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CSensorInputPicture::SetOn(bool on) {
    // Repaints only on a real change, so repeated reports of the same state cost no redraw.
    if (on_ != on) {
        on_ = on;
        update();
    }
}

QSize CSensorInputPicture::sizeHint() const {
    // Three text lines high and a third wider: with a font height of 16 the side is 48 and the
    // hint is 64 by 48.
    const int side = fontMetrics().height() * 3;
    return {side + side / 3, side};
}

void CSensorInputPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel inset keeps the pens, up to 1.5 pixels wide, inside the widget.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    switch (input_) {
        case Input::StopKey:
            PaintKey(painter, area, on_ ? QColor(0xe0, 0x20, 0x20) : kOff);
            break;
        case Input::StartKey:
            PaintKey(painter, area, on_ ? QColor(0x20, 0xb0, 0x30) : kOff);
            break;
        case Input::PowerKey:
            PaintKey(painter, area, on_ ? QColor(0x00, 0xc8, 0xe0) : kOff);
            PaintPowerSymbol(painter, area, on_ ? Qt::white : QColor(0xe8, 0xe8, 0xe8));
            break;
        case Input::RegistrationSensor: {
            painter.setPen(QPen(on_ ? Qt::black : kOffText, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(area, 4, 4);
            QFont font = painter.font();
            font.setBold(true);
            font.setPixelSize(static_cast<int>(area.height() / 2.6));
            painter.setFont(font);
            painter.drawText(area, Qt::AlignCenter, "Regist");
            break;
        }
    }
}

void CSensorInputPicture::PaintKey(QPainter& painter, const QRectF& area, const QColor& colour) {
    const qreal side = std::min(area.width(), area.height());
    // A square of the smaller side, centred in the area: in a 60 by 44 area the key is 44 by 44,
    // starting 8 pixels from the left.
    const QRectF key(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    painter.setPen(QPen(colour.darker(160), 1.5));
    painter.setBrush(colour);
    painter.drawRoundedRect(key, side / 5, side / 5);
    // The key's face, a little lighter, so that it reads as a key and not a square.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.lighter(125));
    painter.drawRoundedRect(key.adjusted(side / 6, side / 6, -side / 6, -side / 6), side / 8,
                            side / 8);
}

void CSensorInputPicture::PaintPowerSymbol(QPainter& painter, const QRectF& area,
                                           const QColor& colour) {
    // The symbol takes 36% of the smaller side, so it sits inside the key's lighter face.
    const qreal side = std::min(area.width(), area.height()) * 0.36;
    const QRectF ring(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // The width grows with the symbol but never drops below 1.5 pixels, and round caps soften the
    // gap's ends and the bar.
    painter.setPen(QPen(colour, std::max<qreal>(1.5, side / 7), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The ring open at the top, and the bar through the opening.
    painter.drawArc(ring, 120 * 16, 300 * 16);
    painter.drawLine(QPointF(ring.center().x(), ring.top() - side / 6),
                     QPointF(ring.center().x(), ring.center().y()));
}
