#pragma once

#include <QTimer>
#include <array>

#include "qa/qt/CCheckTemplatePropertyPage.h"

class CCheckLamp;
class CScannerCorvid;
class CSensorCheckProcedure;
class CSensorInputPicture;

// The first page of the checker wizard: all keys and sensors released, then each operated.
// Shows the stop, start and power keys and the registration sensor as the scanner reports
// them, each with a lamp that lights once the running phase has seen it long enough.
class CPspSensorCheckDlg : public CCheckTemplatePropertyPage {
    Q_OBJECT
public:
    CPspSensorCheckDlg(CScannerCorvid& scanner, const Setup& setup, QWidget* parent = nullptr);

    // Sets the pictures and lamps from the states the check shows (the timer does this).
    void ShowStates();

    CSensorInputPicture* Picture(int index) const { return pictures_[index]; }
    CCheckLamp* InputLamp(int index) const { return inputLamps_[index]; }

private:
    CSensorCheckProcedure& sensorCheck_;
    std::array<CSensorInputPicture*, 4> pictures_{};
    std::array<CCheckLamp*, 4> inputLamps_{};
    QTimer timer_;
};
