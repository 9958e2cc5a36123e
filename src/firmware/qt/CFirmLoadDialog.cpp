/*
 * Runs a firmware load from its window. Begin has the user pick a file, lets the procedure read
 * and check it whole, switches the scanner to its boot program, then starts the load and a 100 ms
 * timer. Poll drains the procedure's display queue into the progress, updates bars and counts only
 * where they changed, and shows notices. Poll calls Finish once the progress stops running and the
 * procedure has finished. Every way out goes through CloseWindow, which may run the auto reset,
 * stores the box's state and ends the modal loop. The file chooser, message sink and reset are
 * replaceable functions; the constructor installs the file dialog, a critical message box and a
 * reset with a device-arrival wait.
 */
#include "firmware/qt/CFirmLoadDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Scanner/CScanner.h"
#include "base/CProfileStore.h"
#include "base/LevelAction.h"
#include "base/Translate.h"
#include "base/qt/UiKeyboard.h"
#include "device/CCmdError.h"
#include "device/CWaitDeviceArrivalLogic.h"
#include "device/IWaitClock.h"
#include "firmware/CFirmLoadProcedure.h"

namespace {

QString Tr(std::string_view english) {
    return QString::fromStdString(TranslateText(english));
}

void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption) {
    // exec blocks until Ok is pressed, so whatever the caller does next waits for the user.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// Without a wait window from the caller: reset and wait for the scanner here.
void ResetAndWait(CScanner& scanner) {
    // The wait is given how to reselect, close and reopen the scanner. It runs without a wait
    // window (nullptr), and any result but Connected becomes a CCmdError, which CloseWindow shows
    // as a message.
    CWaitDeviceArrivalLogic wait(
        {[&] { scanner.Reselect(); }, [&] { scanner.Close(); }, [&] { return scanner.Open(0u); }});
    if (wait.Run(nullptr) != CWaitDeviceArrivalLogic::Result::Connected) {
        throw CCmdError(TranslateText("No Devices Found."));
    }
}

}  // namespace

// These defaults hold until a setter replaces them, which must happen before Begin to take effect
// for a load.
CFirmLoadDialog::CFirmLoadDialog(CScanner& scanner, CProfileStore& profile, UserLevel level,
                                 QWidget* parent)
    : QDialog(parent),
      scanner_(scanner),
      profile_(profile),
      clock_(&IWaitClock::Steady()),
      chooseFile_(&CFirmLoadDialog::ChooseFileWithDialog),
      showMessage_(&ShowMessageBox),
      autoReset_(&ResetAndWait) {
    setWindowTitle(Tr("Firm Load"));
    // Named, so that tests find them.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(name);
        return widget;
    };
    autoResetBox_ = named(new QCheckBox(Tr("&Auto Reset"), this), "autoReset");
    loadingStatus_ = named(new QLabel(Tr("Loading Status"), this), "loadingStatus");
    loadingCount_ = named(new QLabel("0 / 0", this), "loadingCount");
    loadingBar_ = named(new QProgressBar(this), "loadingBar");
    compareStatus_ = named(new QLabel(Tr("Compare Status"), this), "compareStatus");
    compareCount_ = named(new QLabel("0 / 0", this), "compareCount");
    compareBar_ = named(new QProgressBar(this), "compareBar");
    // Room for the largest counts, so that a growing count never gets cut off.
    for (QLabel* count : {loadingCount_, compareCount_}) {
        // Measured on two eight-digit counts in the label's own font.
        count->setMinimumWidth(count->fontMetrics().horizontalAdvance("00000000 / 00000000"));
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (QProgressBar* bar : {loadingBar_, compareBar_}) {
        // A range of 0..1 at value 0 shows an empty bar until Poll learns the total and widens the
        // range.
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setMinimumWidth(320);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(autoResetBox_);
    layout->addWidget(loadingStatus_);
    layout->addWidget(loadingCount_, 0, Qt::AlignRight);
    layout->addWidget(loadingBar_);
    layout->addSpacing(8);
    layout->addWidget(compareStatus_);
    layout->addWidget(compareCount_, 0, Qt::AlignRight);
    layout->addWidget(compareBar_);

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CFirmLoadDialog::Poll);

    // Defaults: auto reset off (0), no last file. The box is ticked from the stored value only in
    // Begin.
    autoResetValue_.Read(profile_, kSection, "AutoReset", 0);
    lastFile_.Read(profile_, kSection, "LastFile", "");
    // Levels that do not offer FirmLoadAutoReset get the box hidden and disabled.
    const bool administrator = LevelOffers(LevelAction::FirmLoadAutoReset, level);
    autoResetBox_->setVisible(administrator);
    autoResetBox_->setEnabled(administrator);
    UiKeyboard::FollowLayout(this);
}

CFirmLoadDialog::~CFirmLoadDialog() = default;

QString CFirmLoadDialog::ChooseFileWithDialog(QWidget* parent, const QString& initialFile) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("MOT");
    // Both cases of the extension, as the file systems the files come from ignore case.
    dialog.setNameFilters(
        {Tr("MOT File(*.MOT)") + " (*.mot *.MOT)", Tr("All Files(*.*)") + " (*)"});
    // Begin passes an empty name when the last file no longer exists, so nothing is preselected
    // then.
    if (!initialFile.isEmpty()) {
        dialog.selectFile(initialFile);
    }
    // A cancel, or an accept with no selection, gives an empty name, which Begin reads as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

void CFirmLoadDialog::Message(const QString& text, const QString& caption) {
    showMessage_(this, text, caption);
}

bool CFirmLoadDialog::Begin() {
    const QString last = QString::fromStdString(lastFile_.Value());
    const QString file =
        chooseFile_(this, !last.isEmpty() && QFileInfo::exists(last) ? last : QString());
    // Cancel closes as accepted without done(): the result is set and Run returns it without ever
    // showing the window.
    if (file.isEmpty()) {
        setResult(QDialog::Accepted);
        return false;
    }
    // Catches a name the user typed that does not exist; this closes as rejected.
    if (!QFileInfo::exists(file)) {
        Message(file + Tr(" is not available, cause garbled full path to file."));
        CloseWindow(false);
        return false;
    }
    // Stored before the file is read, so a file that then fails to read is still offered next
    // time.
    lastFile_.Set(file.toStdString());
    lastFile_.Save(profile_);

    load_ = std::make_unique<CFirmLoadProcedure>(scanner_, file.toStdString(), *clock_);
    // Set before ReadFile, so the writer is in place for every step of the procedure.
    load_->SetLogWriter(logWriter_);
    // The whole file is read and checked before the scanner is switched to its boot program:
    // a file that cannot be loaded leaves the scanner as it was.
    if (!load_->ReadFile()) {
        ShowFailure();
        CloseWindow(false);
        return false;
    }
    try {
        // On failure load_ stays created but never started, so reject and closeEvent still let the
        // window close.
        CFirmLoadProcedure::EnterBootProgram(scanner_);
    } catch (const CCmdError& error) {
        Message(QString::fromStdString(error.Text()));
        CloseWindow(false);
        return false;
    }

    // From here on reject and closeEvent refuse, until Poll sees the run end.
    running_ = true;
    load_->Start();
    timer_->start();
    loadingStatus_->clear();
    autoResetBox_->setChecked(autoResetValue_.Value() != 0);
    return true;
}

int CFirmLoadDialog::Run() {
    if (!Begin()) {
        // Begin has already set the result, through setResult or done via CloseWindow.
        return result();
    }
    return exec();
}

void CFirmLoadDialog::Poll() {
    // Taken before the queue is drained, so the widgets are touched only where a value changed.
    const std::int64_t written = progress_.Written();
    const std::int64_t compared = progress_.Compared();
    const std::int64_t total = progress_.Total();
    while (auto message = load_->DisplayQueue().Get(false)) {
        progress_.Apply(*message);
    }
    if (progress_.Total() != total) {
        // At least 1, so a total of 0 still gives a non-empty range (0..1).
        const int range = static_cast<int>(std::max<std::int64_t>(progress_.Total(), 1));
        loadingBar_->setRange(0, range);
        compareBar_->setRange(0, range);
    }
    // An empty text leaves the label with what it last showed.
    if (!progress_.LoadingText().empty()) {
        loadingStatus_->setText(QString::fromStdString(progress_.LoadingText()));
    }
    if (!progress_.CompareText().empty()) {
        compareStatus_->setText(QString::fromStdString(progress_.CompareText()));
    }
    if (progress_.Written() != written || progress_.Total() != total) {
        loadingBar_->setValue(static_cast<int>(progress_.Written()));
        loadingCount_->setText(QString::fromStdString(
            CFirmLoadProgress::CountText(progress_.Written(), progress_.Total())));
    }
    if (progress_.Compared() != compared || progress_.Total() != total) {
        compareBar_->setValue(static_cast<int>(progress_.Compared()));
        compareCount_->setText(QString::fromStdString(
            CFirmLoadProgress::CountText(progress_.Compared(), progress_.Total())));
    }
    for (const std::string& notice : load_->TakeNotices()) {
        Message(QString::fromStdString(notice));
    }
    // Finish needs both: the progress reports no run, and the procedure itself has finished.
    running_ = progress_.Running();
    if (!running_ && load_->Finished()) {
        timer_->stop();
        Finish();
    }
}

void CFirmLoadDialog::Finish() {
    // Waits for the procedure before its result is read.
    load_->Wait();
    switch (load_->Result()) {
        case CFirmLoadProcedure::Outcome::Succeeded:
            CloseWindow(true);
            return;
        // Every outcome but Succeeded shows its failure message and closes as rejected.
        default:
            ShowFailure();
            break;
    }
    CloseWindow(false);
}

void CFirmLoadDialog::ShowFailure() {
    // A file that could not be opened gets a fixed text with the caption "CliTool". Other failures
    // show the procedure's text, or nothing when it is empty.
    if (load_->Result() == CFirmLoadProcedure::Outcome::FileOpenFailed) {
        Message(Tr("Failure Loading"), "CliTool");
    } else if (!load_->ErrorText().empty()) {
        Message(QString::fromStdString(load_->ErrorText()));
    }
}

bool CFirmLoadDialog::LoadSucceeded() const {
    // False before Begin has created a procedure.
    return load_ && load_->Finished() && load_->Succeeded();
}

void CFirmLoadDialog::CloseWindow(bool ok) {
    // Resets only after a good load with the box ticked. resetAfterLoad_ is set before the
    // attempt, and a failed reset is shown, but the window still closes as accepted.
    if (ok && autoResetBox_->isChecked()) {
        resetAfterLoad_ = true;
        try {
            autoReset_(scanner_);
        } catch (const CCmdError& error) {
            Message(QString::fromStdString(error.Text()));
        }
    }
    // The box's state is stored whatever the outcome.
    autoResetValue_.Set(autoResetBox_->isChecked() ? 1 : 0);
    autoResetValue_.Save(profile_);
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void CFirmLoadDialog::reject() {
    // A load cannot be stopped half way: the flash would be left half written.
    if (running_ || (load_ && !load_->Finished())) {
        return;
    }
    QDialog::reject();
}

void CFirmLoadDialog::closeEvent(QCloseEvent* event) {
    // The title-bar close is ignored under the same condition as reject.
    if (running_ || (load_ && !load_->Finished())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
