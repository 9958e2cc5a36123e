/*
 * Runs a CAdjustmentLogic worker behind a modal window. The first show starts the worker and a 100
 * ms poll. Each poll moves the worker's queued progress texts and notices into the status field,
 * the log and message boxes. Once the worker reports finished, Finish waits for it, takes its
 * result and error, and either closes the window with that result or, when holding results,
 * enables Close.
 */
#include "service/qt/CAdjustmentDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/qt/UiKeyboard.h"
#include "base/qt/UiMessages.h"
#include "base/qt/UiText.h"

CAdjustmentDlg::CAdjustmentDlg(CScannerCorvid& scanner, Flags flags, QWidget* parent)
    : QDialog(parent), logic_(std::make_unique<CAdjustmentLogic>(scanner, flags)) {
    Build();
}

CAdjustmentDlg::CAdjustmentDlg(CScannerCorvid& scanner, Callback callback, QWidget* parent)
    : QDialog(parent),
      logic_(std::make_unique<CAdjustmentLogic>(scanner, Flags{}, std::move(callback))) {
    Build();
}

CAdjustmentDlg::~CAdjustmentDlg() {
    poll_.stop();
    // The worker uses the scanner; it must have ended before the window goes.
    logic_->Wait();
}

void CAdjustmentDlg::Build() {
    setWindowTitle("Adjustment");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* inner = new QVBoxLayout(frame);
    text_ = new QLabel(frame);
    text_->setObjectName("statusText");
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setMinimumSize(420, 80);
    inner->addWidget(text_);
    layout->addWidget(frame);

    // Every text of the run, so that the values an adjustment measured and wrote stay
    // readable after the next step has replaced them in the field above.
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("adjustmentLog");
    log_->setReadOnly(true);
    log_->setMinimumHeight(140);
    // Scrolled with the mouse or after a click; Tab goes to the window's button.
    log_->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(log_);

    auto* row = new QHBoxLayout;
    row->addStretch();
    close_ = new QPushButton("&Close", this);
    // Only Finish enables Close, and only when results are held; otherwise the window closes
    // itself.
    close_->setEnabled(false);
    row->addWidget(close_);
    layout->addLayout(row);
    // done makes exec in Run return; Run then answers result_ rather than exec's value.
    connect(close_, &QPushButton::clicked, this, [this] { done(result_); });

    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &CAdjustmentDlg::Poll);
    UiText::TranslateWindow(this);
    UiKeyboard::FollowLayout(this);
}

int CAdjustmentDlg::Run() {
    // The value exec returns is not used: result_, set by Finish, is the answer.
    exec();
    return result_;
}

void CAdjustmentDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent comes again each time the window is shown; started_ limits the worker to one
    // start.
    if (started_) {
        return;
    }
    started_ = true;
    logic_->Start();
    poll_.start();
}

void CAdjustmentDlg::reject() {
    // Escape and the window's close box both come here; while result_ is 0 the call is ignored.
    if (result_ != 0) {
        done(result_);
    }
}

void CAdjustmentDlg::ShowTexts() {
    // Takes every text queued since the last poll; each is translated, recorded and logged, but
    // only the last one goes into the status field, passed through the logic's Shown.
    const std::vector<std::string> texts = logic_->TakeProgressTexts();
    if (texts.empty()) {
        return;
    }
    for (const std::string& text : texts) {
        const QString shown = UiText::Tr(text);
        texts_ << shown;
        log_->appendPlainText(shown);
    }
    text_->setText(QString::fromStdString(logic_->Shown(UiText::Tr(texts.back()).toStdString())));
    // Scrolls to the end so the newest text is visible.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void CAdjustmentDlg::ShowNotices() {
    for (const std::string& notice : logic_->TakeNotices()) {
        const QString text = UiText::Tr(notice);
        texts_ << text;
        log_->appendPlainText(text);
        // The message box caption is chosen by the logic from the untranslated notice.
        const std::string caption = CAdjustmentLogic::NoticeCaption(notice);
        UiMessages::Show(this, text, QString::fromStdString(caption));
    }
}

void CAdjustmentDlg::Poll() {
    // A message box below runs its own event loop; the timer must not come back into here.
    poll_.stop();
    // Finished is read before the texts are taken, so texts posted just before the end are still
    // shown by this poll before Finish runs.
    const bool finished = logic_->Finished();
    ShowTexts();
    ShowNotices();
    if (finished) {
        Finish();
        return;
    }
    // Restarted only while the work runs; after Finish, no poll comes again.
    poll_.start();
}

void CAdjustmentDlg::Finish() {
    // Waiting first makes sure the worker has ended before its result and error are read.
    logic_->Wait();
    result_ = logic_->Result();
    // The error text is shown as given, without the translation the progress texts get.
    if (const auto& error = logic_->ErrorText()) {
        const QString text = QString::fromStdString(*error);
        log_->appendPlainText(text);
        texts_ << text;
        UiMessages::ShowError(this, text);
    }
    if (!holdResults_) {
        done(result_);
        return;
    }
    // Only kCompleted counts as completed; any other result shows the failure text.
    text_->setText(QString::fromStdString(logic_->Shown(
        UiText::Tr(result_ == CAdjustmentLogic::kCompleted ? "Completed" : "Adjustment failed.")
            .toStdString())));
    close_->setEnabled(true);
    close_->setDefault(true);
    close_->setFocus();
}
