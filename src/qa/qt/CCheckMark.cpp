/*
 * Draws a two-stroke check mark scaled to the widget's current size, in the colour fixed at
 * construction.
 */
#include "qa/qt/CCheckMark.h"

#include <QPainter>
#include <QPainterPath>

CCheckMark::CCheckMark(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CCheckMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath mark;
    mark.moveTo(w * 0.15, h * 0.55);
    mark.lineTo(w * 0.40, h * 0.80);
    mark.lineTo(w * 0.88, h * 0.18);
    // The pen width is a seventh of the width, at least 2, so a 24-wide mark gets about 3.4.
    painter.setPen(QPen(colour_, std::max(2.0, w / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(mark);
}
