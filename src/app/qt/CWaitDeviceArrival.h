#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <memory>

#include "device/CWaitDeviceArrivalLogic.h"

class CScannerCorvid;
class IDeviceArrivalSource;
class QLabel;

// Resets the scanner and waits until it can be opened again. It shows the caller's text,
// given in English and translated here (or the standard caution text), and has no buttons:
// it ends with the reconnection (1), a failed reset (2), or a scanner that does not come
// back within the time limit (3).
class CWaitDeviceArrival : public QDialog {
    Q_OBJECT
public:
    CWaitDeviceArrival(CScannerCorvid& scanner, IDeviceArrivalSource* arrivals,
                       const QString& message = QString(), QWidget* parent = nullptr);

    // Sends the reset and waits; answers 1, 2 or 3 as above.
    int Run();
    QLabel* TextLabel() const { return text_; }

protected:
    // Neither Enter nor Escape ends the wait.
    void reject() override {}
    void accept() override {}

private:
    void Poll();

    CScannerCorvid& scanner_;
    IDeviceArrivalSource* arrivals_;
    CWaitDeviceArrivalLogic logic_;
    QLabel* text_ = nullptr;
    QTimer timer_;
};
