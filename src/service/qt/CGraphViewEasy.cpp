#include "service/qt/CGraphViewEasy.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include "service/qt/CDrawGraph.h"
#include "service/qt/CGraphMemory.h"

namespace {

// The view's parts are laid out in dialog units of the dialog font: a quarter of the
// average character width across, an eighth of the line height down.
QSize DialogUnits(const QFontMetrics& metrics, int across, int down) {
    return {across * metrics.averageCharWidth() / 4, down * metrics.height() / 8};
}

}  // namespace

CGraphViewEasy::CGraphViewEasy(CDrawGraph& source, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), source_(&source) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    graph_ = new CDrawGraph(this);
    memory_ = new CGraphMemory(this);
    const QFontMetrics metrics(font());
    graph_->setFixedSize(DialogUnits(metrics, 274, 205));
    memory_->setFixedSize(DialogUnits(metrics, 274, 13));
    layout->addWidget(graph_);
    layout->addWidget(memory_);

    graph_->SetGridDivisions(source.GridDivisions());
    graph_->SetFullScale(source.FullScale());
    series_ = source.LastSeries();
    pending_.store(1);
    graph_->SetInEnlargedView(true);
    // The view has no caption to hold: it is moved by dragging its graph.
    graph_->EnableDrag(true);
    graph_->EnableZoom(true);

    source.StartFeeding(this, [this](const CSumBuf& series) { return Offer(series); });
    connect(&timer_, &QTimer::timeout, this, &CGraphViewEasy::Tick);
    timer_.start(100);
}

void CGraphViewEasy::OpenOnDoubleClick(CDrawGraph& graph) {
    graph.EnableZoom(true);
    QObject::connect(&graph, &CDrawGraph::EnlargeRequested, &graph, [&graph] {
        auto* view = new CGraphViewEasy(graph, &graph);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowModality(Qt::ApplicationModal);
        view->move(graph.mapToGlobal(QPoint(0, 0)));
        view->show();
    });
}

CGraphViewEasy::~CGraphViewEasy() {
    StopSource();
}

bool CGraphViewEasy::Offer(const CSumBuf& series) {
    if (pending_.load() != 0) {
        return false;
    }
    {
        std::lock_guard guard(seriesLock_);
        series_ = series;
    }
    pending_.fetch_add(1);
    return true;
}

void CGraphViewEasy::Tick() {
    if (pending_.load() == 0) {
        return;
    }
    CSumBuf series;
    {
        std::lock_guard guard(seriesLock_);
        series = series_;
    }
    // The minimum of the columns that fall on a pixel: a dark defect stays visible however
    // far the line is shrunk.
    graph_->Plot(series, CSumBuf::ShrinkMode::kMinimum);
    pending_.fetch_sub(1);
}

void CGraphViewEasy::done(int result) {
    StopSource();
    timer_.stop();
    QDialog::done(result);
}

void CGraphViewEasy::StopSource() {
    if (source_ && source_->EnlargedView() == this) {
        source_->StopFeeding();
    }
    source_ = nullptr;
}
