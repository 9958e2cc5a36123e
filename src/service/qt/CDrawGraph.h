#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <mutex>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"
#include "service/CGraphGeometry.h"

// A live line graph of sensor lines: one series in yellow or three in red, green and blue
// over a black background with a white frame and red grid lines, optionally with a movable
// marker and a centre mark. Everything is drawn into a back buffer of the client size;
// painting only copies it. Drawing, painting and resizing share one lock, so any thread may
// plot. A double-click asks for the enlarged view that follows this graph live
// (EnlargeRequested; CGraphViewEasy::OpenOnDoubleClick answers it).
class CDrawGraph : public QWidget {
    Q_OBJECT
public:
    explicit CDrawGraph(QWidget* parent = nullptr);
    ~CDrawGraph() override;

    // Vertical grid lines dividing the width into this many parts (created with 100).
    void SetGridDivisions(int divisions);
    // The sample value at the top edge (created with 0: nothing is drawn until set).
    void SetFullScale(int fullScale);
    // Samples the whole width stands for, for the marker and the centre mark.
    void SetSpan(int samples);
    // A movable marker rectangle over the background; the mouse moves it.
    void SetMarkerMode(bool on);
    void SetMarker(int widthSamples, int positionSamples);
    // After a single series, a red line where the span's centre lies in the marker window.
    void SetCentreMark(bool on);
    // Double-click asks for the enlarged view, or raises the one open (in the enlarged view:
    // closes it).
    void EnableZoom(bool on);
    // Dragging with the left button moves the window the graph sits in.
    void EnableDrag(bool on);
    // This graph is the one inside the enlarged view.
    void SetInEnlargedView(bool on);

    int GridDivisions() const;
    int FullScale() const;
    bool ZoomEnabled() const;
    bool DragEnabled() const;
    bool InEnlargedView() const;
    // The marker position in samples as the mouse left it.
    int MarkerPosition() const;

    void Plot(const CSumBuf& series, CSumBuf::ShrinkMode mode);
    void PlotThree(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third,
                   CSumBuf::ShrinkMode mode);
    // A copy of the last series plotted (the first of three).
    CSumBuf LastSeries() const;
    // A copy of the back buffer, for tests and screenshots.
    QImage BackBuffer() const;

    // The enlarged view that follows this graph, while it is open.
    QWidget* EnlargedView() const;
    // Takes a series; false when it did not (the previous one is still to be plotted).
    using SeriesTaker = std::function<bool(const CSumBuf& series)>;
    // The view takes this graph's newest series every 100 ms until it stops the copying. The
    // graph knows the view only as a window and a taker, so that the view can hold graphs of
    // its own.
    void StartFeeding(QWidget* view, SeriesTaker take);
    void StopFeeding();

signals:
    // A double-click with zoom on, while no enlarged view follows this graph.
    void EnlargeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // What the last plot drew, so that a new size or a moved marker draws it again.
    struct Drawing {
        std::vector<CSumBuf> series;
        CSumBuf::ShrinkMode mode = CSumBuf::ShrinkMode::kFirst;
        bool three = false;
    };

    void Plotted(Drawing drawing);
    // The back buffer at the widget's size when asked on the widget's own thread (a hidden
    // widget gets its resize event only when shown). Lock held.
    void FollowWidgetSize();
    // Background (or marker view) and the last drawing, into the back buffer. Lock held.
    void Render();
    void DrawBackground(QImage& image) const;
    void DrawMarkerView(QImage& image);
    // Update from whichever thread drew.
    void RequestRepaint();
    void OpenEnlargedView();
    void FeedView();

    mutable std::mutex lock_;
    QImage buffer_;
    CGraphGeometry geometry_;
    int divisions_ = 100;
    int fullScale_ = 0;
    bool markerMode_ = false;
    bool centreMark_ = false;
    bool zoom_ = false;
    bool drag_ = false;
    bool enlarged_ = false;
    CSumBuf last_;
    Drawing drawing_;

    bool dragging_ = false;
    QPoint dragOrigin_;
    QTimer feedTimer_;
    // The view clears itself here when it goes; take_ counts only while it is set.
    QPointer<QWidget> view_;
    SeriesTaker take_;
};
