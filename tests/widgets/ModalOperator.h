#pragma once

// Shared by the window tests (header only: every .cpp in this folder is a test program).

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <utility>

namespace widget_test {

// Plays the operator of a modal run (start-up, a wizard, a factory line): each step acts on
// the next modal window that opens, and the class of every modal window seen is recorded, so
// that a window shown in between (a message box, a second dialog) is noticed. A window a
// failed step left open is closed after five seconds, so a broken test ends instead of
// hanging.
class ModalOperator : public QObject {
public:
    using Step = std::function<void(QWidget* window)>;

    struct Options {
        // Windows of these classes are passed over (wait windows come and go by themselves,
        // often faster than a look).
        QStringList ignoredClasses;
        // Close a window that opens after the last step instead of leaving it to the test.
        bool closeUnexpected = false;
    };

    explicit ModalOperator(std::deque<Step> steps) : ModalOperator(std::move(steps), Options{}) {}
    ModalOperator(std::deque<Step> steps, Options options)
        : steps_(std::move(steps)), options_(std::move(options)) {
        connect(&timer_, &QTimer::timeout, this, &ModalOperator::Look);
        timer_.start(10);
    }

    QStringList seen;

private:
    void Look() {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr ||
            options_.ignoredClasses.contains(window->metaObject()->className())) {
            return;
        }
        // A window that closed leaves a null pointer, so a new one at the same address counts.
        if (window == current_) {
            if (since_.elapsed() > 5000) {
                window->close();
            }
            return;
        }
        current_ = window;
        since_.start();
        seen << window->metaObject()->className();
        if (!steps_.empty()) {
            const Step step = std::move(steps_.front());
            steps_.pop_front();
            step(window);
        } else if (options_.closeUnexpected) {
            window->close();
        }
    }

    std::deque<Step> steps_;
    Options options_;
    QPointer<QWidget> current_;
    QElapsedTimer since_;
    QTimer timer_;
};

}  // namespace widget_test
