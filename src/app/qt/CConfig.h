#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "devicechoice/CDeviceSelection.h"
#include "platform/AttachedScanner.h"

class QLabel;
class QPushButton;

// "Config": says that no scanner was found, what was searched for it and what to do about it
// (access rights for a scanner that is attached, the simulated scanner for trying the tool
// without one), lists the scanners this computer sees as hxd118ctl devices does, and offers
// "&Rescan" and a button that opens the simulated scanner, so that whoever started the tool
// from the menu can try it without setting anything. Rescan asks the transports to search again and
// closes the window with OK; a search that fails keeps the window open. Closing it any other way
// gives up.
class CConfig : public QDialog {
    Q_OBJECT
public:
    // Searches for devices again; false when the search itself failed.
    using Rescan = std::function<bool()>;

    // Where attached scanners are that this user may not open (USB, SCSI generic).
    using AccessProbe = std::function<std::vector<std::string>(bool usb, bool scsiGeneric)>;

    // The scanners attached to this computer.
    using Lister = std::function<std::vector<AttachedScanner>()>;
    // Starts the tool on the simulated scanner; false when it could not be started.
    using OpenSimulator = std::function<bool()>;

    // device: the kind that was searched for (HXD118_DEVICE or the profile's "Device").
    // probe, lister: null for the real ones (CScannerAccessProbe, CAttachedScannerList).
    // openSimulator: null offers no such button (nor does a search for the simulated scanner).
    explicit CConfig(Rescan rescan, QWidget* parent = nullptr,
                     CDeviceSelection::Kind device = CDeviceSelection::Kind::Sti,
                     AccessProbe probe = {}, Lister lister = {}, OpenSimulator openSimulator = {});

    void RescanNow();
    // Starts the simulated scanner's tool and closes this window (giving up the search).
    void OpenSimulatorNow();
    // What was searched and what to do, in the user's language.
    QLabel* SearchHint() const { return hint_; }
    // The scanners this computer sees, one line each.
    QLabel* DeviceList() const { return list_; }
    QPushButton* OpenSimulatorButton() const { return simulatorButton_; }

private:
    // Looks again for a scanner closed to this user and says what was searched.
    void UpdateHint();

    Rescan rescan_;
    CDeviceSelection::Kind device_;
    AccessProbe probe_;
    Lister lister_;
    OpenSimulator openSimulator_;
    QLabel* hint_ = nullptr;
    QLabel* list_ = nullptr;
    QPushButton* simulatorButton_ = nullptr;
};
