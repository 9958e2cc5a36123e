#pragma once

#include <QScrollBar>
#include <functional>

// A horizontal scroll bar bound to a value: binding puts the bar at the value, and every
// position the user gives it (arrows by 1, page steps by a tenth of the range, the Home and
// End keys to the ends, the dragged thumb) is written back and announced. The bound bars of
// the sensor monitor derive from it, each for its field's width.
class CBoundScrollBar : public QScrollBar {
    Q_OBJECT
public:
    using Changed = std::function<void()>;

    CBoundScrollBar(int minimum, int maximum, QWidget* parent = nullptr);

    // Called after every position written back.
    void SetChanged(Changed changed) { changed_ = std::move(changed); }

protected:
    // Moves to the bound value without writing it back (the range may hold it in).
    void ShowBoundValue(int value);
    virtual void Store(int value) = 0;
    bool Bound() const { return bound_; }

private:
    void PositionChanged(int value);

    Changed changed_;
    bool bound_ = false;
    bool binding_ = false;
};
