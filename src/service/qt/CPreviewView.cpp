/*
 * Holds a source image plus a cached copy at the current scale. Scale asks CPreviewZoom for the
 * factor from the image size, the viewport size and the zoom step. Each change of image, zoom or
 * size recomputes the scroll ranges. Painting draws the cached copy, centred when it is smaller
 * than the view and otherwise shifted by the scroll values. A new image drops the cache, and
 * Scaled rebuilds it whenever the scale differs.
 */
#include "service/qt/CPreviewView.h"

#include <QImageReader>
#include <QPainter>
#include <QScrollBar>

#include "service/CPreviewZoom.h"

CPreviewView::CPreviewView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    setBackgroundRole(QPalette::Dark);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

bool CPreviewView::Load(const QString& file) {
    QImageReader reader(file);
    // A 600 dpi sheet is some 35 million pixels; Qt's default limit would refuse it.
    reader.setAllocationLimit(512);
    QImage image = reader.read();
    // An unreadable file empties the view instead of keeping the old image.
    if (image.isNull()) {
        Clear();
        return false;
    }
    image_ = std::move(image);
    // The cached copy belongs to the old image, so it is dropped. The scroll ranges are recomputed
    // next because they depend on the new image size.
    scaled_ = QImage();
    UpdateScrollBars();
    viewport()->update();
    return true;
}

void CPreviewView::Show(QImage image) {
    if (image.isNull()) {
        Clear();
        return;
    }
    image_ = std::move(image);
    scaled_ = QImage();
    UpdateScrollBars();
    viewport()->update();
}

void CPreviewView::Clear() {
    image_ = QImage();
    scaled_ = QImage();
    UpdateScrollBars();
    viewport()->update();
}

void CPreviewView::SetZoom(int step) {
    zoom_ = step;
    UpdateScrollBars();
    viewport()->update();
}

double CPreviewView::Scale() const {
    const QSize view = viewport()->size();
    return CPreviewZoom::Scale(image_.width(), image_.height(), view.width(), view.height(), zoom_);
}

void CPreviewView::UpdateScrollBars() {
    const double scale = Scale();
    const QSize view = viewport()->size();
    const int width = CPreviewZoom::Scaled(image_.width(), scale);
    const int height = CPreviewZoom::Scaled(image_.height(), scale);
    const auto fit = [](QScrollBar* bar, int range) {
        // Carry maps the old position into the new range so the view stays near the same spot. It
        // is read before setRange, which would clamp the value and change the maximum.
        const int value = CPreviewZoom::Carry(bar->value(), bar->maximum(), range);
        bar->setRange(0, range);
        bar->setPageStep(CPreviewZoom::PageStep(range));
        // The single step is a fifth of the page step, but at least 1. For example, a page step of
        // 100 gives 20.
        bar->setSingleStep(std::max(1, CPreviewZoom::PageStep(range) / 5));
        bar->setValue(value);
    };
    fit(horizontalScrollBar(), CPreviewZoom::Range(width, view.width()));
    fit(verticalScrollBar(), CPreviewZoom::Range(height, view.height()));
}

const QImage& CPreviewView::Scaled() {
    const double scale = Scale();
    // Scale is recomputed on every paint, so a resize that changes the fit scale also rebuilds the
    // copy here. At scale 1.0 the source image is used with no resampling.
    if (scaled_.isNull() || scaledAt_ != scale) {
        const int width = CPreviewZoom::Scaled(image_.width(), scale);
        const int height = CPreviewZoom::Scaled(image_.height(), scale);
        scaled_ = scale == 1.0 ? image_
                               : image_.scaled(width, height, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
        scaledAt_ = scale;
    }
    return scaled_;
}

void CPreviewView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    const QImage& scaled = Scaled();
    // A sheet narrower or shorter than the view sits in its middle.
    const QSize view = viewport()->size();
    // For example, a 300-pixel-wide image in a 400-pixel view sits at x = 50 minus the scroll
    // value. An image wider than the view gets x = -scroll.
    const int x = std::max(0, (view.width() - scaled.width()) / 2) - horizontalScrollBar()->value();
    const int y = std::max(0, (view.height() - scaled.height()) / 2) - verticalScrollBar()->value();
    QPainter painter(viewport());
    painter.drawImage(QPoint(x, y), scaled);
}

void CPreviewView::resizeEvent(QResizeEvent* event) {
    // The base class resizes the viewport first, so the ranges use the new viewport size.
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}
