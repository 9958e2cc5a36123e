#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <map>

#include "app/CMainWindowLogic.h"
#include "service/CAdjustmentLogic.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct CToolContext;

// The main window: which scanner is attached and its total count, the service commands as
// buttons by user level, and the commands it runs itself.
class CCorvidToolDlg : public QDialog {
    Q_OBJECT
public:
    using Button = CMainWindowLogic::Button;

    CCorvidToolDlg(CToolContext& context, QWidget* parent = nullptr);

    QPushButton* ButtonFor(Button button) const { return buttons_.at(button); }
    QLineEdit* StatusLine() const { return status_; }
    QLineEdit* TotalCountField() const { return totalCount_; }
    // How to leave the boot program; hidden while the normal firmware runs.
    QLabel* BootProgramNote() const { return bootNote_; }
    // What the last registration adjustment measured and wrote; hidden until one succeeded.
    QLabel* RegistrationResult() const { return registrationResult_; }
    // The engineering buttons' box; shown at the administrator level only.
    QGroupBox* EngineeringBox() const { return engineering_; }

    // Reads the total count and serial number again and shows them.
    void Refresh();
    // "&Registration Adjustment...": one registration value from a preview of the sheet.
    void RunRegistrationAdjustment();
    // The F1 key: the adjustment sequence.
    void RunF1Sequence();
    // Nonzero while the F1 sequence runs.
    int SequenceActive() const { return sequenceActive_.load(); }
    // A device change event of the system. The nodes-changed event pauses the window: its
    // controls stay disabled until the change has settled, then the scanner is connected again
    // if it no longer answers, and the status line is refreshed. A further change during the
    // pause extends it. Other events change nothing.
    void OnDeviceChange(int eventType);
    // Takes the arrivals reported since the last poll (the window's 100 ms timer calls it);
    // each one that may concern the scanner is a nodes-changed event. While another window of
    // the tool is modal the arrivals are left to it (the device-arrival wait needs them).
    void PollDeviceChanges();
    // The end of the pause (the pause timer's timeout).
    void EndDeviceChangePause();
    const QTimer& DeviceChangePause() const { return deviceChangePause_; }
    // The window's "&Close": the scan settings become the next run's defaults.
    void CloseWindow();

    // The caption: "HXD-118 Tool", and a note when the scanner is simulated.
    static QString Title(bool simulated);

private:
    void AddButton(Button button, QWidget* parent);
    void Connect();
    void ConnectEngineering();
    // The adjustment window over the flags or the callback; with holdResults it stays up
    // with what the work measured until the user closes it. Answers its result.
    int RunAdjustment(const CAdjustmentLogic::Flags& flags,
                      const CAdjustmentLogic::Callback& callback, bool holdResults);
    void ClearCounters();
    // The Firm Load window; the auto reset goes through the device-arrival wait window.
    void OpenFirmLoad();
    void OpenManualAdjust();
    // "Health(&K)...": reads the report behind a wait window, then shows it.
    void OpenHealth();
    void StartSensorMonitor();
    // Shows the messages the last scanner operation left for the user.
    void ShowScannerNotices();
    template <typename Window>
    void Open(bool refreshAfter);

    CToolContext& context_;
    std::map<Button, QPushButton*> buttons_;
    QLineEdit* status_ = nullptr;
    QLineEdit* totalCount_ = nullptr;
    QLabel* bootNote_ = nullptr;
    QLabel* registrationResult_ = nullptr;
    QGroupBox* engineering_ = nullptr;
    QTimer arrivalPoll_;
    QTimer deviceChangePause_;
    std::atomic<int> sequenceActive_{0};
    int sequenceNumber_ = 0;
};
