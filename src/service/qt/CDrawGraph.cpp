/*
 * A graph widget draws one or three sample series into a back-buffer image and paints that image.
 * Plot calls may come from another thread. All drawing state is guarded by lock_, the buffer is
 * resized only on the widget's own thread, and repaints from elsewhere are queued to it. The
 * geometry object turns samples into pixel rows, grid columns and the marker rectangle. In marker
 * mode, mouse moves slide the marker and redraw. Left-drag moves the whole window. Double-click
 * either emits EnlargeRequested or closes the enlarged window this graph sits in. StartFeeding
 * hands the last series to a taker every 100 ms.
 */
#include "service/qt/CDrawGraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QThread>

namespace {

const QColor kBackground(0, 0, 0);
const QColor kFrame(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

// Lines one pixel wide that land exactly on the pixels the geometry names.
void UsePen(QPainter& painter, const QColor& colour) {
    // Without antialiasing, a one-pixel line covers exactly one pixel column or row instead of
    // blending into its neighbours.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
}

void DrawSeries(QPainter& painter, const std::vector<int>& y, const QColor& colour) {
    if (y.empty()) {
        return;
    }
    // x is the sample index, one pixel per entry; y already holds pixel rows from the geometry.
    QPolygon line(static_cast<int>(y.size()));
    for (std::size_t i = 0; i < y.size(); ++i) {
        line[static_cast<int>(i)] = QPoint(static_cast<int>(i), y[i]);
    }
    UsePen(painter, colour);
    // A single value is drawn as a point rather than as a one-point polyline.
    if (line.size() == 1) {
        painter.drawPoint(line[0]);
    } else {
        painter.drawPolyline(line);
    }
}

}  // namespace

CDrawGraph::CDrawGraph(QWidget* parent) : QWidget(parent) {
    // The back buffer covers every pixel: nothing to erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&feedTimer_, &QTimer::timeout, this, &CDrawGraph::FeedView);
    // The constructor runs on the widget's thread, so this builds the buffer at the initial size;
    // the lock is held because the call renders from guarded state.
    std::lock_guard guard(lock_);
    FollowWidgetSize();
}

CDrawGraph::~CDrawGraph() {
    feedTimer_.stop();
    // The view is this graph's child and goes with it; it must not reach back meanwhile.
    if (view_) {
        delete view_.data();
    }
}

void CDrawGraph::SetGridDivisions(int divisions) {
    std::lock_guard guard(lock_);
    divisions_ = divisions;
}

void CDrawGraph::SetFullScale(int fullScale) {
    std::lock_guard guard(lock_);
    fullScale_ = fullScale;
}

void CDrawGraph::SetSpan(int samples) {
    std::lock_guard guard(lock_);
    geometry_.SetSpan(samples);
}

void CDrawGraph::SetMarkerMode(bool on) {
    {
        std::lock_guard guard(lock_);
        markerMode_ = on;
    }
    // The marker follows the mouse without a button pressed.
    setMouseTracking(on);
}

void CDrawGraph::SetMarker(int widthSamples, int positionSamples) {
    std::lock_guard guard(lock_);
    geometry_.SetMarker(widthSamples, positionSamples);
}

void CDrawGraph::SetCentreMark(bool on) {
    std::lock_guard guard(lock_);
    centreMark_ = on;
}

void CDrawGraph::EnableZoom(bool on) {
    std::lock_guard guard(lock_);
    zoom_ = on;
}

void CDrawGraph::EnableDrag(bool on) {
    std::lock_guard guard(lock_);
    drag_ = on;
}

void CDrawGraph::SetInEnlargedView(bool on) {
    std::lock_guard guard(lock_);
    enlarged_ = on;
}

int CDrawGraph::GridDivisions() const {
    std::lock_guard guard(lock_);
    return divisions_;
}

int CDrawGraph::FullScale() const {
    std::lock_guard guard(lock_);
    return fullScale_;
}

bool CDrawGraph::ZoomEnabled() const {
    std::lock_guard guard(lock_);
    return zoom_;
}

bool CDrawGraph::DragEnabled() const {
    std::lock_guard guard(lock_);
    return drag_;
}

bool CDrawGraph::InEnlargedView() const {
    std::lock_guard guard(lock_);
    return enlarged_;
}

int CDrawGraph::MarkerPosition() const {
    std::lock_guard guard(lock_);
    return geometry_.MarkerPositionSamples();
}

void CDrawGraph::Plot(const CSumBuf& series, CSumBuf::ShrinkMode mode) {
    Plotted(Drawing{{series}, mode, false});
}

void CDrawGraph::PlotThree(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third,
                           CSumBuf::ShrinkMode mode) {
    // The last flag marks a three-series drawing, which Render colours red, green and blue.
    Plotted(Drawing{{first, second, third}, mode, true});
}

void CDrawGraph::Plotted(Drawing drawing) {
    {
        std::lock_guard guard(lock_);
        // last_ is updated even when nothing is drawn, so LastSeries and the feeding timer see the
        // newest series.
        last_ = drawing.series.front();
        // Without a full scale or a first series there is nothing to draw: the graph keeps
        // what it shows.
        if (fullScale_ <= 0 || last_.Empty()) {
            return;
        }
        drawing_ = std::move(drawing);
        // The size check comes first, so a newly sized buffer is rendered. Render then draws the
        // new drawing into whatever buffer exists; off the widget's thread, that is the old size.
        FollowWidgetSize();
        Render();
    }
    // Requested after the lock is released, since paintEvent takes the same lock.
    RequestRepaint();
}

CSumBuf CDrawGraph::LastSeries() const {
    std::lock_guard guard(lock_);
    return last_;
}

QImage CDrawGraph::BackBuffer() const {
    std::lock_guard guard(lock_);
    // A deep copy, so the caller's image never shares pixels with the buffer that Render keeps
    // drawing into.
    return buffer_.copy();
}

void CDrawGraph::FollowWidgetSize() {
    // For example, a 400×200 widget with a 400×200 buffer returns at once; resizing to 500×200
    // allocates a new image and a new client size.
    if (QThread::currentThread() != thread() || buffer_.size() == size()) {
        return;
    }
    buffer_ = QImage(size(), QImage::Format_RGB32);
    geometry_.SetClientSize(width(), height());
    // A new QImage holds undefined pixels, so it is rendered at once rather than waiting for the
    // next plot.
    Render();
}

void CDrawGraph::Render() {
    // A zero-sized widget gives a null image, and nothing is drawn.
    if (buffer_.isNull()) {
        return;
    }
    // Marker mode draws the background itself, plus the marker outline.
    if (markerMode_) {
        DrawMarkerView(buffer_);
    } else {
        DrawBackground(buffer_);
    }
    // The background and grid are redrawn even when there is no series to draw.
    if (fullScale_ <= 0 || drawing_.series.empty() || drawing_.series.front().Empty()) {
        return;
    }
    std::vector<std::vector<int>> y;
    for (const CSumBuf& series : drawing_.series) {
        y.push_back(geometry_.SeriesY(series, drawing_.mode, fullScale_));
    }
    QPainter painter(&buffer_);
    // When the second and third series give no points, the first is drawn alone in yellow. The
    // centre mark is drawn only for single-series drawings.
    if (drawing_.three && (!y[1].empty() || !y[2].empty())) {
        DrawSeries(painter, y[0], kRed);
        DrawSeries(painter, y[1], kGreen);
        DrawSeries(painter, y[2], kBlue);
        return;
    }
    DrawSeries(painter, y[0], kYellow);
    if (!drawing_.three && centreMark_) {
        if (const auto x = geometry_.CentreMarkX()) {
            UsePen(painter, kRed);
            painter.drawLine(*x, 0, *x, geometry_.Height() - 1);
        }
    }
}

void CDrawGraph::DrawBackground(QImage& image) const {
    image.fill(kBackground);
    QPainter painter(&image);
    const int w = image.width();
    const int h = image.height();
    UsePen(painter, kFrame);
    // The rectangle runs to w - 1 and h - 1 so the one-pixel frame lands on the last column and
    // row. A 400-pixel width frames x = 0 to 399.
    painter.drawRect(0, 0, w - 1, h - 1);
    UsePen(painter, kRed);
    for (const int x : geometry_.GridX(divisions_)) {
        painter.drawLine(x, 0, x, h - 1);
    }
}

void CDrawGraph::DrawMarkerView(QImage& image) {
    DrawBackground(image);
    const auto edges = geometry_.MarkerRectangle();
    const int bottom = image.height() - 1;
    QPainter painter(&image);
    UsePen(painter, kRed);
    const QPoint outline[] = {{edges.left, 0},
                              {edges.left, bottom},
                              {edges.right, bottom},
                              {edges.right, 0},
                              {edges.left, 0}};
    painter.drawPolyline(outline, 5);
    // After the outline is drawn, the geometry updates the marker position from the marker's pixel
    // position, which MarkerPosition then answers.
    geometry_.TakeMarkerPositionFromPixels();
}

void CDrawGraph::RequestRepaint() {
    // update() is called directly only on the widget's thread; other threads post it to the event
    // loop.
    if (QThread::currentThread() == thread()) {
        update();
    } else {
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    }
}

void CDrawGraph::paintEvent(QPaintEvent*) {
    // Holding the lock stops a plot from another thread rendering into the buffer while it is
    // copied to the screen.
    std::lock_guard guard(lock_);
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_);
}

void CDrawGraph::resizeEvent(QResizeEvent* event) {
    {
        std::lock_guard guard(lock_);
        FollowWidgetSize();
    }
    QWidget::resizeEvent(event);
}

void CDrawGraph::mousePressEvent(QMouseEvent* event) {
    // Only a left press with dragging enabled starts a drag; other presses go to QWidget.
    if (event->button() == Qt::LeftButton && DragEnabled()) {
        // Qt sends the moves to this widget until the button is released.
        dragging_ = true;
        dragOrigin_ = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CDrawGraph::mouseMoveEvent(QMouseEvent* event) {
    bool moved = false;
    {
        std::lock_guard guard(lock_);
        // The marker is moved and redrawn under the lock; the repaint request follows once the
        // lock is released.
        if (markerMode_) {
            geometry_.MoveMarkerTo(event->position().toPoint().x());
            Render();
            moved = true;
        }
    }
    if (moved) {
        update();
    }
    if (dragging_) {
        // The window moves under the mouse, so the point stays where it was pressed.
        QWidget* moving = window();
        // For example, a press at (10, 5) and a move to (14, 5) shift the window 4 pixels right.
        // Because the widget moves with the window, the pointer is back at (10, 5) relative to it.
        moving->move(moving->pos() + event->position().toPoint() - dragOrigin_);
    }
    event->accept();
}

void CDrawGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CDrawGraph::mouseDoubleClickEvent(QMouseEvent* event) {
    // Accepted even when zoom is off, so the double-click is not passed on to a parent.
    event->accept();
    if (!ZoomEnabled()) {
        return;
    }
    // A graph inside an enlarged view closes that window instead of opening another.
    if (InEnlargedView()) {
        window()->close();
        return;
    }
    OpenEnlargedView();
}

void CDrawGraph::OpenEnlargedView() {
    // At most one enlarged view exists at a time; a second double-click brings the existing one
    // forward.
    if (view_) {
        view_->raise();
        view_->activateWindow();
        return;
    }
    // The graph only emits the signal here; StartFeeding is what records a view.
    emit EnlargeRequested();
}

QWidget* CDrawGraph::EnlargedView() const {
    return view_.data();
}

void CDrawGraph::StartFeeding(QWidget* view, SeriesTaker take) {
    view_ = view;
    take_ = std::move(take);
    // FeedView runs every 100 ms until StopFeeding or destruction.
    feedTimer_.start(100);
}

void CDrawGraph::StopFeeding() {
    feedTimer_.stop();
    // Clearing the view and taker makes FeedView do nothing, and the destructor then has no view
    // to delete.
    view_ = nullptr;
    take_ = nullptr;
}

void CDrawGraph::FeedView() {
    // Both a view and a taker must be set. LastSeries copies the series under the lock, and the
    // taker is called with the lock released.
    if (view_ && take_) {
        take_(LastSeries());
    }
}
