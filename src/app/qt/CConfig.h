#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "sim/CDeviceSelection.h"

class QLabel;

// "Config": says that no scanner was found, what was searched for it and what to do about it
// (access rights for a scanner that is attached, the simulated scanner for trying the tool
// without one), and offers "&Rescan". Rescan asks the transports to search again and closes
// the window with OK; a search that fails keeps the window open. Closing it any other way
// gives up.
class CConfig : public QDialog {
    Q_OBJECT
public:
    // Searches for devices again; false when the search itself failed.
    using Rescan = std::function<bool()>;

    // Where attached scanners are that this user may not open (USB, SCSI generic).
    using AccessProbe = std::function<std::vector<std::string>(bool usb, bool scsiGeneric)>;

    // device: the kind that was searched for (HXD118_DEVICE or the profile's "Device").
    // probe: null for the real one (CScannerAccessProbe).
    explicit CConfig(Rescan rescan, QWidget* parent = nullptr,
                     CDeviceSelection::Kind device = CDeviceSelection::Kind::Sti,
                     AccessProbe probe = {});

    void RescanNow();
    // What was searched and what to do, in the user's language.
    QLabel* SearchHint() const { return hint_; }

private:
    // Looks again for a scanner closed to this user and says what was searched.
    void UpdateHint();

    Rescan rescan_;
    CDeviceSelection::Kind device_;
    AccessProbe probe_;
    QLabel* hint_ = nullptr;
};
