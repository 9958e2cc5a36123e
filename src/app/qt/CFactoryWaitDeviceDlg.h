#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "device/CFactoryWaitDeviceLogic.h"

class CScannerCorvid;
class IDeviceArrivalSource;

// "Factory Mode": waits until the operator attaches the next scanner. Ends with 1 when a
// wanted scanner is present (the caller connects) or 2 on "&End".
class CFactoryWaitDeviceDlg : public QDialog {
    Q_OBJECT
public:
    CFactoryWaitDeviceDlg(CScannerCorvid& scanner, IDeviceArrivalSource* arrivals,
                          std::vector<std::string> deviceNames,
                          std::vector<std::uint16_t> productIds,
                          CFactoryWaitDeviceLogic::Log log = {}, QWidget* parent = nullptr);

    int Run();
    // Looks at the arrivals since the last poll (the window's timer does this).
    void Poll();

private:
    IDeviceArrivalSource* arrivals_;
    CFactoryWaitDeviceLogic logic_;
    QTimer timer_;
};
