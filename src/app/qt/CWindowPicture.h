#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <set>

class QDialog;
class QEvent;
class QWidget;

// Takes an unattended picture as soon as the window on top has shown, has been painted and is
// no longer filling itself (UiWindowFilling), instead of after a fixed wait. The window on top
// is the given one or a modal window it opened by itself (the sensor monitor at its level).
// A window that never says it is filled is pictured after kLongestWait all the same.
class CWindowPicture : public QObject {
public:
    static constexpr int kLongestWait = 10000;  // ms

    CWindowPicture(QDialog& window, std::function<void()> take);
    ~CWindowPicture() override;
    CWindowPicture(const CWindowPicture&) = delete;
    CWindowPicture& operator=(const CWindowPicture&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Top() const;
    void PostCheck();
    void Check();
    void Take();

    QDialog& window_;
    std::function<void()> take_;
    std::set<const QWidget*> painted_;  // windows painted since they last showed
    bool checkPosted_ = false;
    bool taken_ = false;
    QTimer longest_;
};
