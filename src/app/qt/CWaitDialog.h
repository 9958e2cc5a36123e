#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <memory>

#include "app/CWaitTask.h"

class QLabel;

// A modal window without caption and one centred text that runs one procedure on a worker
// thread and closes when it ends. With blinking, the text disappears one step in four.
class CWaitDialog : public QDialog {
    Q_OBJECT
public:
    CWaitDialog(const QString& text, bool blinking, QWidget* parent = nullptr);

    // Runs the procedure while the window shows; answers its result, or -1 after a command
    // error (whose text is shown) or when the worker could not start.
    int Run(CWaitTask::Procedure procedure);

    QLabel* TextLabel() const { return label_; }

protected:
    // The user cannot close the window; it ends with the procedure.
    void reject() override {}

private:
    void CheckFinished();
    void Blink();

    QString text_;
    QLabel* label_ = nullptr;
    std::unique_ptr<CWaitTask> task_;
    QTimer poll_;
    QTimer blink_;
};
