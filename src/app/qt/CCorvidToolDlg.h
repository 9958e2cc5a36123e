#pragma once

#include <QDialog>
#include <atomic>
#include <map>

#include "app/CMainWindowLogic.h"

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

    // Reads the total count and serial number again and shows them.
    void Refresh();
    // "&Registration Adjustment...": one registration value from a preview of the sheet.
    void RunRegistrationAdjustment();
    // The F1 key: the adjustment sequence.
    void RunF1Sequence();
    // Nonzero while the F1 sequence runs.
    int SequenceActive() const { return sequenceActive_.load(); }
    // A device change event of the system; the nodes-changed event pauses the window.
    void OnDeviceChange(int eventType);
    // The window's "&Close": the scan settings become the next run's defaults.
    void CloseWindow();

    // The caption: "HXD-118 Tool", and a note when the scanner is simulated.
    static QString Title(bool simulated);

private:
    void AddButton(Button button, QWidget* parent);
    void Connect();
    void ClearCounters();
    // The Firm Load window; the auto reset goes through the device-arrival wait window.
    void OpenFirmLoad();
    void StartSensorMonitor();
    void NotAvailableYet(const char* what);
    // Shows the messages the last scanner operation left for the user.
    void ShowScannerNotices();
    template <typename Window>
    void Open(bool refreshAfter);

    CToolContext& context_;
    std::map<Button, QPushButton*> buttons_;
    QLineEdit* status_ = nullptr;
    QLineEdit* totalCount_ = nullptr;
    std::atomic<int> sequenceActive_{0};
    int sequenceNumber_ = 0;
};
