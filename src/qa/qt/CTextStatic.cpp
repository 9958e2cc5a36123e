/*
 * Paints a string in 36-point bold at the top left over a transparent background, and reports a
 * size hint that fits the whole text.
 */
#include "qa/qt/CTextStatic.h"

#include <QPainter>

namespace {

constexpr int kPoints = 36;

}  // namespace

CTextStatic::CTextStatic(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CTextStatic::SetText(const QString& text) {
    text_ = text;
    // updateGeometry makes the layout ask for the new size hint.
    updateGeometry();
    update();
}

QFont CTextStatic::BigFont() const {
    QFont font = this->font();
    font.setPointSize(kPoints);
    font.setBold(true);
    return font;
}

QSize CTextStatic::sizeHint() const {
    const QFontMetrics metrics(BigFont());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop,
                                              text_.isEmpty() ? QString("X\nX") : text_);
    return bounds.size() + QSize(8, 8);
}

void CTextStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(BigFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);
}
