/*
 * A fixed-size round lamp widget, drawn green when lit and gray when not, sized from the font
 * height.
 */
#include "qa/qt/CCheckLamp.h"

#include <QPainter>
#include <QRadialGradient>

CCheckLamp::CCheckLamp(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CCheckLamp::SetLit(bool lit) {
    // Repaints only when the state changes.
    if (lit_ != lit) {
        lit_ = lit;
        update();
    }
}

QSize CCheckLamp::sizeHint() const {
    // Fixed size policy makes the layout use this square, two pixels taller than a text line on
    // each side.
    const int side = fontMetrics().height() + 4;
    return {side, side};
}

void CCheckLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pixels under the smaller side keep the 1-pixel outline inside the widget; the disc is
    // centred in whatever size it gets.
    const int side = std::min(width(), height()) - 2;
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor base = lit_ ? QColor(0x20, 0xc0, 0x20) : QColor(0xa8, 0xa8, 0xa8);
    // A highlight towards the top left makes it read as a lamp rather than a dot.
    QRadialGradient glow(disc.center() - QPointF(side / 5.0, side / 5.0), side / 1.6);
    glow.setColorAt(0, base.lighter(lit_ ? 170 : 130));
    glow.setColorAt(1, base.darker(lit_ ? 130 : 115));
    painter.setBrush(glow);
    painter.setPen(QPen(base.darker(180), 1));
    painter.drawEllipse(disc);
}
