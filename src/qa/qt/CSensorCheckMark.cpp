/*
 * Draws a tick in a single colour, centred in the largest square that fits. Its preferred side is
 * twice the font's line height.
 */
#include "qa/qt/CSensorCheckMark.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

CSensorCheckMark::CSensorCheckMark(QColor colour, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Both marks of an input share one place; the one beneath must show through.
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize CSensorCheckMark::sizeHint() const {
    const int side = fontMetrics().height() * 2;
    return {side, side};
}

void CSensorCheckMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing in the largest centred square keeps the tick undistorted if the layout stretches the
    // widget. The pen grows with the side but is never thinner than 2 pixels; for example, a
    // 28-pixel side gives a 4-pixel pen.
    const qreal side = std::min(width(), height());
    const QPointF origin((width() - side) / 2, (height() - side) / 2);
    QPainterPath tick;
    tick.moveTo(origin + QPointF(side * 0.15, side * 0.55));
    tick.lineTo(origin + QPointF(side * 0.40, side * 0.80));
    tick.lineTo(origin + QPointF(side * 0.88, side * 0.20));
    painter.setPen(
        QPen(colour_, std::max<qreal>(2.0, side / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}
