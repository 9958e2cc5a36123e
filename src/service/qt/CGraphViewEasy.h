#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "Scanner/adjust/CSumBuf.h"

class CDrawGraph;
class CGraphMemory;

// The enlarged view of a graph: a borderless pop-up with a large graph and a plain strip
// below it, following its source graph live. The source offers its newest series every
// 100 ms and the view plots it on its own 100 ms tick; a pending mark between the two keeps
// the source from copying while the view has not taken the previous series. A double-click
// in the graph or Escape closes the view, which stops the source's copying.
class CGraphViewEasy : public QDialog {
    Q_OBJECT
public:
    explicit CGraphViewEasy(CDrawGraph& source, QWidget* parent = nullptr);
    ~CGraphViewEasy() override;

    // Turns the graph's zoom on: a double-click on it opens an application-modal view of it
    // at its place, which closes itself when closed.
    static void OpenOnDoubleClick(CDrawGraph& graph);

    CDrawGraph* Graph() const { return graph_; }
    CGraphMemory* Memory() const { return memory_; }

    // The source's copying: takes the series when the previous one has been plotted.
    // Returns whether it was taken.
    bool Offer(const CSumBuf& series);
    // One tick of the view's timer: plots a pending series.
    void Tick();

    void done(int result) override;

private:
    void StopSource();

    QPointer<CDrawGraph> source_;
    CDrawGraph* graph_ = nullptr;
    CGraphMemory* memory_ = nullptr;
    std::mutex seriesLock_;
    CSumBuf series_;
    std::atomic<int> pending_{0};
    QTimer timer_;
};
