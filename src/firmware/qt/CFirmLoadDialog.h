#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "base/COviArchiveLong.h"
#include "base/COviArchiveString.h"
#include "base/UserLevel.h"
#include "firmware/CFirmLoadProgress.h"

class CFirmLoadProcedure;
class CProfileStore;
class CScanner;
class IWaitClock;
class QCheckBox;
class QLabel;
class QProgressBar;
class QTimer;

// The "Firm Load" window: asks for a firmware file, switches the scanner to its boot program
// and runs the load (CFirmLoadProcedure) while it shows the loading and compare progress,
// polled every 100 ms. Closes as accepted after a good load (resetting the scanner first when
// "&Auto Reset" is ticked, a box only the administrator sees) and as rejected after a failure,
// once its message was shown.
class CFirmLoadDialog : public QDialog {
    Q_OBJECT

public:
    // Answers the chosen file, or an empty text when the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& initialFile)>;
    // Shows a message box; the caption is empty except where a text says otherwise.
    using MessageSink =
        std::function<void(QWidget* parent, const QString& text, const QString& caption)>;
    // Resets the scanner and waits until it is back (the device-arrival wait with its
    // cautions); throws CCmdError when that fails.
    using AutoReset = std::function<void(CScanner& scanner)>;

    static constexpr const char* kSection = "Firm Load";

    CFirmLoadDialog(CScanner& scanner, CProfileStore& profile, UserLevel level,
                    QWidget* parent = nullptr);
    ~CFirmLoadDialog() override;

    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    void SetMessageSink(MessageSink sink) { showMessage_ = std::move(sink); }
    void SetAutoReset(AutoReset reset) { autoReset_ = std::move(reset); }
    // Where the load's diagnostic lines go.
    void SetLogWriter(std::function<void(const std::string& line)> writer) {
        logWriter_ = std::move(writer);
    }
    // The clock of the load's waits (the restart and the settle time).
    void SetClock(IWaitClock& clock) { clock_ = &clock; }

    // The opening: file, boot program, start. False when the window closed at once (file
    // dialog cancelled: accepted; missing file or a failed switch: rejected).
    bool Begin();
    // Begin, then the modal loop; answers the window's result.
    int Run();

    // After the window closed: whether the file was written and checked, and whether the
    // scanner was then reset (the auto reset).
    bool LoadSucceeded() const;
    bool ResetAfterLoad() const { return resetAfterLoad_; }

    // The file dialog the window shows by default.
    static QString ChooseFileWithDialog(QWidget* parent, const QString& initialFile);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Poll();
    void Finish();
    // The message for a load that failed (the file, or the scanner's error).
    void ShowFailure();
    void CloseWindow(bool ok);
    void Message(const QString& text, const QString& caption = QString());

    CScanner& scanner_;
    CProfileStore& profile_;
    COviArchiveLong autoResetValue_;
    COviArchiveString lastFile_;
    IWaitClock* clock_;
    FileChooser chooseFile_;
    MessageSink showMessage_;
    AutoReset autoReset_;
    std::function<void(const std::string& line)> logWriter_;

    std::unique_ptr<CFirmLoadProcedure> load_;
    CFirmLoadProgress progress_;
    bool running_ = false;
    bool resetAfterLoad_ = false;

    QCheckBox* autoResetBox_;
    QLabel* loadingStatus_;
    QLabel* loadingCount_;
    QProgressBar* loadingBar_;
    QLabel* compareStatus_;
    QLabel* compareCount_;
    QProgressBar* compareBar_;
    QTimer* timer_;
};
