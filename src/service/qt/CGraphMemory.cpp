/*
 * Holds a back buffer the size of the widget, filled with the button colour and remade on every
 * resize, so its old content is lost; painting copies it unscaled to the top-left corner.
 */
#include "service/qt/CGraphMemory.h"

#include <QPainter>

CGraphMemory::CGraphMemory(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    Fill();
}

void CGraphMemory::Fill() {
    buffer_ = QImage(size(), QImage::Format_RGB32);
    buffer_.fill(palette().color(QPalette::Button));
}

void CGraphMemory::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_);
}

void CGraphMemory::resizeEvent(QResizeEvent* event) {
    Fill();
    QWidget::resizeEvent(event);
}
