// The line graph and its enlarged view, checked on the pixels of the back buffer.
#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QtTest>
#include <optional>
#include <thread>

#include "service/qt/CDrawGraph.h"
#include "service/qt/CGraphMemory.h"
#include "service/qt/CGraphViewEasy.h"
#include "widgets/WidgetTestSupport.h"

namespace {

// Colours are compared exactly with pixelColor, so any anti-aliased or blended pixel would not
// match.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

// An even width puts the single grid line of two divisions on x = 100.
constexpr int kWidth = 200;
// With 101 rows the series row is kHeight - 1 - value * kHeight / 4096, so 2048 lands on 50 and
// 4095 on 0.
constexpr int kHeight = 101;

// A series of the given number of columns, all holding value, with its count set to one.
CSumBuf Constant(std::size_t columns, std::uint32_t value) {
    CSumBuf series(columns);
    for (std::size_t i = 0; i < columns; ++i) series[i] = value;
    series.SetCount(1);
    return series;
}

// The rows of column x in the given colour.
QList<int> RowsOf(const QImage& image, int x, const QColor& colour) {
    // Rows in ascending order, so a result can be compared with a QList directly.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour) rows << y;
    }
    return rows;
}

int CountOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) ++count;
        }
    }
    return count;
}

// A graph as the sensor monitor sets it up, shown in a window of its own.
struct MonitorGraph {
    // The window owns the graph through parenting and deletes it; waiting for exposure makes the
    // first Plot draw into a sized back buffer.
    MonitorGraph() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        graph = new CDrawGraph(&window);
        graph->setFixedSize(kWidth, kHeight);
        layout->addWidget(graph);
        // Full scale 4096 and two divisions give the one grid line at W / 2 that the cases below
        // expect.
        graph->SetFullScale(4096);
        graph->SetGridDivisions(2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QImage Image() const { return graph->BackBuffer(); }

    QWidget window;
    CDrawGraph* graph = nullptr;
};

CGraphViewEasy* OpenView() {
    // The first visible CGraphViewEasy among the top-level widgets, or nullptr when none is open.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<CGraphViewEasy*>(w); view && view->isVisible()) {
            return view;
        }
    }
    return nullptr;
}

}  // namespace

class DrawGraphTest : public QObject {
    Q_OBJECT
private slots:
    void backgroundIsFramedWithTheGridAtEqualParts();
    void seriesValuesLandOnTheirRows();
    void nothingIsDrawnWithoutFullScaleOrData();
    void plotThreeDrawsColoursOrYellowForASingleSeries();
    void markerStaysInsideWhenTheMouseLeavesLeft();
    void centreMarkFallsWhereTheSpanCentreLies();
    void aNewSizeRedrawsTheLastSeries();
    void plotsFromAWorkerThreadReachTheScreen();
    void dragMovesTheWindow();
    void doubleClickWithoutZoomDoesNothing();
    void enlargedViewFollowsItsSourceUntilClosed();
};

void DrawGraphTest::backgroundIsFramedWithTheGridAtEqualParts() {
    MonitorGraph m;
    // A zero series lies on the bottom row, so the grid column's bottom pixel is yellow.
    m.graph->Plot(Constant(10, 0), CSumBuf::ShrinkMode::kFirst);
    const QImage image = m.Image();
    QCOMPARE(image.size(), QSize(kWidth, kHeight));
    // One grid line, at W / 2, top to bottom (over the frame too: it is drawn after it).
    QCOMPARE(RowsOf(image, kWidth / 2, kRed).size(), kHeight - 1);  // the series' row is yellow
    QCOMPARE(image.pixelColor(kWidth / 2, 0), kRed);
    // Columns beside the grid line and just inside the frame carry no red, so there is exactly one
    // grid line.
    for (int x : {1, kWidth / 2 - 1, kWidth / 2 + 1, kWidth - 2}) {
        QVERIFY2(RowsOf(image, x, kRed).isEmpty(), qPrintable(QString::number(x)));
    }
    // A frame one pixel wide, black inside.
    for (const QPoint p : {QPoint(0, 0), QPoint(kWidth - 1, 0), QPoint(0, 50),
                           QPoint(kWidth - 1, 50), QPoint(30, 0)}) {
        QCOMPARE(image.pixelColor(p), kWhite);
    }
    QCOMPARE(image.pixelColor(1, 1), kBlack);
    QCOMPARE(image.pixelColor(kWidth - 2, kHeight - 2), kBlack);
    widget_test::SaveScreenshot(&m.window, "draw graph background");

    // The graph as created divides the width into 100 parts.
    CDrawGraph plain;
    plain.resize(kWidth, kHeight);
    plain.SetFullScale(4096);
    plain.Plot(Constant(10, 0), CSumBuf::ShrinkMode::kFirst);
    // 200 / 100 gives a grid step of 2 pixels: column 2 is red and column 3 is not.
    QCOMPARE(plain.BackBuffer().pixelColor(2, 40), kRed);
    QCOMPARE(plain.BackBuffer().pixelColor(3, 40), kBlack);
}

void DrawGraphTest::seriesValuesLandOnTheirRows() {
    struct Case {
        std::uint32_t value;
        std::optional<int> row;  // none: above the area
    };
    // 4095 * 101 / 4096 is 100, so it maps to row 0. 4096 gives 101, one row above the top, and is
    // not drawn at all.
    const Case cases[] = {
        {0, kHeight - 1}, {2048, 50},  // 2048 * 101 / 4096 = 50
        {4095, 0},        {4096, std::nullopt}, {60000, std::nullopt},
    };
    MonitorGraph m;
    for (const Case& c : cases) {
        // 600 columns averaged into 200 pixels; a constant series averages to the same value.
        m.graph->Plot(Constant(kWidth * 3, c.value), CSumBuf::ShrinkMode::kAverage);
        const QList<int> rows = RowsOf(m.Image(), kWidth / 4, kYellow);
        if (c.row) {
            QCOMPARE(rows, QList<int>{*c.row});
        } else {
            QVERIFY2(rows.isEmpty(), qPrintable(QString::number(c.value)));
            QCOMPARE(CountOf(m.Image(), kYellow), 0);
        }
    }
    // A step from 0 to full scale: the polyline climbs out of the area at the step.
    CSumBuf step = Constant(kWidth, 0);
    for (int x = kWidth / 2; x < kWidth; ++x) step[x] = 4096;
    m.graph->Plot(step, CSumBuf::ShrinkMode::kFirst);
    const QImage image = m.Image();
    // Column 40, left of the step, stays on the bottom row, and column 150 is clear because the
    // line leaves the area.
    QCOMPARE(RowsOf(image, 40, kYellow), QList<int>{kHeight - 1});
    QVERIFY(RowsOf(image, kWidth * 3 / 4, kYellow).isEmpty());
    // The climb from the bottom to out of the area fills at least kHeight - 1 rows across the two
    // columns at the step.
    QVERIFY(RowsOf(image, kWidth / 2 - 1, kYellow).size() +
                RowsOf(image, kWidth / 2, kYellow).size() >=
            kHeight - 1);
    widget_test::SaveScreenshot(&m.window, "draw graph step");
}

void DrawGraphTest::nothingIsDrawnWithoutFullScaleOrData() {
    MonitorGraph m;
    // A full scale of zero suppresses drawing while Plot still stores the series.
    m.graph->SetFullScale(0);
    m.graph->Plot(Constant(50, 1000), CSumBuf::ShrinkMode::kFirst);
    QCOMPARE(CountOf(m.Image(), kYellow), 0);
    // The series is kept all the same, for the enlarged view.
    QCOMPARE(m.graph->LastSeries().Columns(), 50u);

    m.graph->SetFullScale(4096);
    m.graph->Plot(Constant(50, 1000), CSumBuf::ShrinkMode::kFirst);
    const QImage shown = m.Image();
    // 50 columns stretched over the width give exactly one yellow pixel per column, at row 100 -
    // 1000 * 101 / 4096 = 76.
    QCOMPARE(CountOf(shown, kYellow), kWidth);
    // An empty series, alone or first of three, leaves the last drawing as it was.
    m.graph->Plot(CSumBuf(), CSumBuf::ShrinkMode::kFirst);
    QCOMPARE(m.Image(), shown);
    // An empty first series makes PlotThree draw nothing, even though the other two hold data.
    m.graph->PlotThree(CSumBuf(), Constant(5, 10), Constant(5, 20), CSumBuf::ShrinkMode::kFirst);
    QCOMPARE(m.Image(), shown);
}

void DrawGraphTest::plotThreeDrawsColoursOrYellowForASingleSeries() {
    MonitorGraph m;
    const int x = kWidth / 4;
    // Only the first series holding data is drawn in yellow, as in Plot, and no green or blue
    // appears.
    m.graph->PlotThree(Constant(300, 0), CSumBuf(), CSumBuf(), CSumBuf::ShrinkMode::kMaximum);
    QCOMPARE(RowsOf(m.Image(), x, kYellow), QList<int>{kHeight - 1});
    QCOMPARE(CountOf(m.Image(), kGreen) + CountOf(m.Image(), kBlue), 0);

    // Three series are drawn red, green and blue by position: 4095 on row 0, 2048 on row 50 and 0
    // on the bottom.
    m.graph->PlotThree(Constant(300, 4095), Constant(300, 2048), Constant(300, 0),
                       CSumBuf::ShrinkMode::kMaximum);
    QImage image = m.Image();
    QCOMPARE(RowsOf(image, x, kRed), QList<int>{0});
    QCOMPARE(RowsOf(image, x, kGreen), QList<int>{50});
    QCOMPARE(RowsOf(image, x, kBlue), QList<int>{kHeight - 1});
    QCOMPARE(CountOf(image, kYellow), 0);
    widget_test::SaveScreenshot(&m.window, "draw graph three");

    // Only the third holding data besides the first still counts as three series.
    m.graph->PlotThree(Constant(300, 2048), CSumBuf(), Constant(300, 0),
                       CSumBuf::ShrinkMode::kMaximum);
    image = m.Image();
    // The third keeps blue even with the second empty, so the colour follows the argument
    // position, not the number of series.
    QCOMPARE(RowsOf(image, x, kRed), QList<int>{50});
    QCOMPARE(RowsOf(image, x, kBlue), QList<int>{kHeight - 1});
    // The enlarged view gets the first series.
    QCOMPARE(m.graph->LastSeries()[0], 2048u);
}

void DrawGraphTest::markerStaysInsideWhenTheMouseLeavesLeft() {
    MonitorGraph m;
    m.graph->SetMarkerMode(true);
    // The marker's width and centre scale by kWidth / span: 200 of 1000 gives 40 pixels and
    // position 500 gives x = 100, so its edges sit at 80 and 120.
    m.graph->SetSpan(1000);
    m.graph->SetMarker(200, 500);  // 40 pixels wide, centred at x = 100
    m.graph->Plot(Constant(1000, 0), CSumBuf::ShrinkMode::kMinimum);
    QImage image = m.Image();
    QCOMPARE(image.pixelColor(80, 50), kRed);
    QCOMPARE(image.pixelColor(120, 50), kRed);
    QCOMPARE(image.pixelColor(100, 0), kRed);

    // The mouse at x = 7 would put the left edge below 0, so the centre is held at 20 pixels,
    // which is position 20 * 1000 / 200 = 100.
    QTest::mouseMove(m.graph, QPoint(7, 50));
    image = m.Image();
    // Left edge on x = 0 (over the frame), right edge at the marker's width.
    QCOMPARE(RowsOf(image, 0, kRed).size(), kHeight - 1);
    QCOMPARE(image.pixelColor(40, 50), kRed);
    QCOMPARE(image.pixelColor(80, 50), kBlack);
    QCOMPARE(m.graph->MarkerPosition(), 100);
    // The series stays drawn while the marker moves.
    QCOMPARE(RowsOf(image, 60, kYellow), QList<int>{kHeight - 1});

    // At the right the marker's centre stops at W - 20.
    QTest::mouseMove(m.graph, QPoint(kWidth - 2, 50));
    image = m.Image();
    QCOMPARE(image.pixelColor(kWidth - 40, 50), kRed);
    QCOMPARE(m.graph->MarkerPosition(), 900);
    widget_test::SaveScreenshot(&m.window, "draw graph marker");
}

void DrawGraphTest::centreMarkFallsWhereTheSpanCentreLies() {
    MonitorGraph m;
    m.graph->SetSpan(1000);
    m.graph->SetCentreMark(true);
    struct Case {
        int position;
        std::optional<int> x;
    };
    const Case cases[] = {
        {450, 150},  // (100 + 500 - 450) * 200 / 200
        {480, 120},
        {501, std::nullopt},  // the window starts past the centre
        {299, std::nullopt},  // and ends before it
    };
    for (const Case& c : cases) {
        m.graph->SetMarker(200, c.position);
        // Value 4096 lies above the area, so no yellow mixes into the red columns being scanned.
        m.graph->Plot(Constant(10, 4096), CSumBuf::ShrinkMode::kFirst);
        const QImage image = m.Image();
        QList<int> columns;
        // Row 30 inside the frame; the grid column is skipped because it is red as well.
        for (int x = 1; x < kWidth - 1; ++x) {
            if (x != kWidth / 2 && image.pixelColor(x, 30) == kRed) columns << x;
        }
        if (c.x) {
            QCOMPARE(columns, QList<int>{*c.x});
            // The mark runs the full height, over the frame too.
            QCOMPARE(RowsOf(image, *c.x, kRed).size(), kHeight);
        } else {
            QVERIFY(columns.isEmpty());
        }
    }
    // Three series carry no centre mark.
    m.graph->SetMarker(200, 450);
    m.graph->PlotThree(Constant(10, 4096), Constant(10, 4096), CSumBuf(),
                       CSumBuf::ShrinkMode::kFirst);
    // With two series no mark is drawn at x = 150 where a single series would have one.
    QCOMPARE(m.Image().pixelColor(150, 30), kBlack);
}

void DrawGraphTest::aNewSizeRedrawsTheLastSeries() {
    MonitorGraph m;
    m.graph->Plot(Constant(100, 0), CSumBuf::ShrinkMode::kFirst);
    // The graph redraws the stored series at the new size, so the grid moves to 150 and the zero
    // line to row 59.
    m.graph->setFixedSize(300, 60);
    QTRY_COMPARE(m.Image().size(), QSize(300, 60));
    const QImage image = m.Image();
    QCOMPARE(image.pixelColor(150, 20), kRed);
    QCOMPARE(RowsOf(image, 250, kYellow), QList<int>{59});
}

void DrawGraphTest::plotsFromAWorkerThreadReachTheScreen() {
    MonitorGraph m;
    // Plot is called from a second thread while the main thread paints and copies the back buffer.
    std::thread worker([&] {
        for (std::uint32_t v = 0; v <= 4000; v += 40) {
            m.graph->Plot(Constant(kWidth, v), CSumBuf::ShrinkMode::kFirst);
        }
    });
    // The window paints and takes copies while the worker draws.
    for (int i = 0; i < 20; ++i) {
        m.graph->repaint();
        QCoreApplication::processEvents();
        (void)m.Image();
    }
    worker.join();
    QCoreApplication::processEvents();
    // 4000 * 101 / 4096 = 98
    QCOMPARE(RowsOf(m.Image(), 50, kYellow), QList<int>{kHeight - 1 - 98});
    QCOMPARE(RowsOf(m.graph->grab().toImage(), 50, kYellow), QList<int>{kHeight - 1 - 98});
}

void DrawGraphTest::dragMovesTheWindow() {
    MonitorGraph m;
    m.window.move(100, 100);
    QCoreApplication::processEvents();
    const QPoint before = m.window.pos();
    const QSize size = m.window.size();
    // Without drag the window stays.
    QTest::mousePress(m.graph, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(m.graph, QPoint(50, 40));
    QTest::mouseRelease(m.graph, Qt::LeftButton, {}, QPoint(50, 40));
    QCOMPARE(m.window.pos(), before);

    m.graph->EnableDrag(true);
    QTest::mousePress(m.graph, Qt::LeftButton, {}, QPoint(20, 20));
    // The move event carries LeftButton among its held buttons, so the graph treats it as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), m.graph->mapToGlobal(QPointF(50, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m.graph, &move);
    QTest::mouseRelease(m.graph, Qt::LeftButton, {}, QPoint(20, 20));
    // The window follows the pointer's travel from (20, 20) to (50, 40): 30 right and 20 down, and
    // keeps its size.
    QCOMPARE(m.window.pos(), before + QPoint(30, 20));
    QCOMPARE(m.window.size(), size);
}

void DrawGraphTest::doubleClickWithoutZoomDoesNothing() {
    MonitorGraph m;
    m.graph->Plot(Constant(10, 100), CSumBuf::ShrinkMode::kFirst);
    const QImage before = m.Image();
    // Without OpenOnDoubleClick no enlarged view opens and the drawing is untouched.
    QTest::mouseDClick(m.graph, Qt::LeftButton, {}, QPoint(50, 50));
    QCoreApplication::processEvents();
    QCOMPARE(OpenView(), nullptr);
    QCOMPARE(m.graph->EnlargedView(), nullptr);
    QCOMPARE(m.Image(), before);
}

void DrawGraphTest::enlargedViewFollowsItsSourceUntilClosed() {
    MonitorGraph m;
    // Enables the enlarged view on double-click; the view copies the source's scale and grid, and
    // turns drag on.
    CGraphViewEasy::OpenOnDoubleClick(*m.graph);
    m.graph->Plot(Constant(kWidth, 0), CSumBuf::ShrinkMode::kFirst);
    QTest::mouseDClick(m.graph, Qt::LeftButton, {}, QPoint(50, 50));
    QPointer<CGraphViewEasy> view = OpenView();
    QVERIFY(view);
    QVERIFY(view->isModal());
    QVERIFY(view->windowFlags() & Qt::FramelessWindowHint);
    CDrawGraph* big = view->Graph();
    QVERIFY(big->InEnlargedView());
    QVERIFY(big->DragEnabled());
    QCOMPARE(big->GridDivisions(), 2);
    QCOMPARE(big->FullScale(), 4096);
    QVERIFY(big->width() > kWidth);
    QCOMPARE(view->Memory()->width(), big->width());
    // The memory widget is as wide as the big graph and sits below it.
    QVERIFY(view->Memory()->y() >= big->y() + big->height());

    const int h = big->height();
    const int x = big->width() / 4;
    QTRY_COMPARE(RowsOf(big->BackBuffer(), x, kYellow), QList<int>{h - 1});
    // The whole graph framed, as on screen.
    QCOMPARE(big->BackBuffer().size(), big->size());
    QCOMPARE(big->grab().toImage().pixelColor(0, h / 3), kWhite);
    QCOMPARE(big->grab().toImage().pixelColor(big->width() - 1, h / 3), kWhite);

    // The source changes: the view follows within a few ticks.
    m.graph->Plot(Constant(kWidth, 2048), CSumBuf::ShrinkMode::kFirst);
    // The source's new series is polled into the view: 2048 lands at mid-height, one row above the
    // bottom-based formula.
    const int middle = h - 2048 * h / 4096 - 1;
    QTRY_COMPARE(RowsOf(big->BackBuffer(), x, kYellow), QList<int>{middle});
    // Minimum of the columns on each pixel: a one-column dip stays visible when shrunk.
    CSumBuf dip = Constant(4 * big->width(), 4000);
    // Pixel x covers columns 4x to 4x + 3, so a zero in column 4x + 1 must still pull that pixel
    // to the bottom row.
    dip[4 * x + 1] = 0;
    m.graph->Plot(dip, CSumBuf::ShrinkMode::kFirst);
    QTRY_VERIFY(RowsOf(big->BackBuffer(), x, kYellow).contains(h - 1));
    widget_test::SaveScreenshot(view, "graph view easy");

    QTest::keyClick(view, Qt::Key_Escape);
    // QPointer becomes null only when the view is deleted, so Escape destroys it rather than
    // hiding it, and the source forgets it.
    QTRY_VERIFY(view.isNull());
    QCOMPARE(m.graph->EnlargedView(), nullptr);
    QCOMPARE(OpenView(), nullptr);

    // Reopened, a double-click in the view's own graph closes it.
    QTest::mouseDClick(m.graph, Qt::LeftButton, {}, QPoint(50, 50));
    view = OpenView();
    QVERIFY(view);
    // A double-click inside the view's own graph closes and deletes it like Escape.
    QTest::mouseDClick(view->Graph(), Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_VERIFY(view.isNull());
    QCOMPARE(m.graph->EnlargedView(), nullptr);
}

QTEST_MAIN(DrawGraphTest)
#include "DrawGraphTest.moc"
