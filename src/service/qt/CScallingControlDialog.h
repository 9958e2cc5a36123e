#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "service/CScallingControlLogic.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class CPreviewView;
class CRegistOnSpinBox;
struct CToolContext;

// "Manual Adjust": scans a preview of a sheet to look at with zoom and scroll bars, and
// writes a registration correction typed in millimetres as the scanner's one registration
// value; its "&Registration Adjustment..." runs the one-value routine. The preview file is
// removed when the window goes.
class CScallingControlDialog : public QDialog {
    Q_OBJECT
public:
    // Runs long work behind a modal wait window (the tool's CWaitDialog): the procedure's
    // result, or -1 after a command error, whose text it shows.
    using WaitRunner = std::function<int(const QString& text, bool blinking,
                                         std::function<int()> procedure, QWidget* parent)>;

    CScallingControlDialog(const CToolContext& context, QWidget* parent = nullptr);
    ~CScallingControlDialog() override;

    // Without a runner the work runs in place and a command error is shown here.
    void SetWaitRunner(WaitRunner runner) { runWait_ = std::move(runner); }

    QComboBox* ResolutionList() const { return resolution_; }
    QComboBox* SizeList() const { return size_; }
    QSlider* ZoomSlider() const { return zoom_; }
    CPreviewView* Preview() const { return preview_; }
    CRegistOnSpinBox* RegistOn() const { return registOn_; }
    QLabel* ResultLabel() const { return result_; }
    QPushButton* SetButton() const { return set_; }
    QPushButton* ResetButton() const { return reset_; }
    QPushButton* ScanButton() const { return scan_; }
    QPushButton* RegistrationButton() const { return registration_; }
    CScallingControlLogic& Logic() { return logic_; }

    void SetValue();
    void ResetValue();
    void ScanPreview();
    void RunRegistrationAdjustment();

    void done(int result) override;

private:
    int RunWork(std::function<int()> procedure);
    void ShowPreview();
    void ShowScannerNotices();

    CScallingControlLogic logic_;
    CScannerCorvid& scanner_;
    WaitRunner runWait_;
    QComboBox* resolution_ = nullptr;
    QComboBox* size_ = nullptr;
    QSlider* zoom_ = nullptr;
    CPreviewView* preview_ = nullptr;
    CRegistOnSpinBox* registOn_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* set_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* registration_ = nullptr;
};
