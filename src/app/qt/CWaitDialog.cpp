/*
 * Shows a modal, frameless box with one text while a CWaitTask runs a procedure. A 100 ms timer
 * closes the box once the task has finished, and an optional 250 ms timer blinks the text.
 */
#include "app/qt/CWaitDialog.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "base/qt/UiMessages.h"

CWaitDialog::CWaitDialog(const QString& text, bool blinking, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), text_(text) {
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* inner = new QVBoxLayout(frame);
    label_ = new QLabel(text_, frame);
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumSize(280, 90);
    inner->addWidget(label_);
    layout->addWidget(frame);
    connect(&poll_, &QTimer::timeout, this, &CWaitDialog::CheckFinished);
    connect(&blink_, &QTimer::timeout, this, &CWaitDialog::Blink);
    poll_.setInterval(100);
    // Without blinking, the blink timer keeps Qt's default interval of 0, which Run takes as "do
    // not start it".
    if (blinking) {
        blink_.setInterval(250);
    }
}

int CWaitDialog::Run(CWaitTask::Procedure procedure) {
    task_ = std::make_unique<CWaitTask>(std::move(procedure));
    if (!task_->Start()) {
        // A worker that cannot start gives -1 without the window ever showing.
        return -1;
    }
    poll_.start();
    if (blink_.interval() > 0) {
        blink_.start();
    }
    exec();
    poll_.stop();
    blink_.stop();
    // The result and any error text are read only after the loop has ended, so the error box
    // appears once the wait window is gone.
    const int result = task_->Wait();
    if (const auto& error = task_->ErrorText()) {
        UiMessages::ShowError(parentWidget(), QString::fromStdString(*error));
    }
    return result;
}

void CWaitDialog::CheckFinished() {
    if (task_ && task_->Finished()) {
        done(QDialog::Accepted);
    }
}

void CWaitDialog::Blink() {
    label_->setText(CWaitTask::BlinkStep() ? text_ : QString());
}
