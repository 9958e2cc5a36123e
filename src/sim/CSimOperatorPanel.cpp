/*
 * Forwards each operator action straight to the simulated scanner and builds a View from the
 * scanner's sensor word and tray count. Refresh polls the scanner first, so that steps due now are
 * played before the inputs are read.
 */
#include "sim/CSimOperatorPanel.h"

#include "sim/CSimEngine.h"
#include "sim/CSimScanner.h"

// Stop, Start and Power map to bits 31, 30 and 29; a value outside the enum falls back to Stop's
// bit.
int CSimOperatorPanel::BitOf(Key key) {
    switch (key) {
        case Key::Stop:
            return 31;
        case Key::Start:
            return 30;
        case Key::Power:
            return 29;
    }
    return 31;
}

void CSimOperatorPanel::HoldKey(Key key, bool held) {
    simulator_.SetKey(BitOf(key), held);
}

void CSimOperatorPanel::CoverRegistrationSensor(bool covered) {
    simulator_.SetRegistrationSensorCovered(covered);
}

void CSimOperatorPanel::OpenCover(bool open) {
    simulator_.SetCoverOpen(open);
}

void CSimOperatorPanel::AddSheets(int sheets) {
    simulator_.AddSheetsToTray(sheets);
}

// Setting the count to 0 also ends an endless (negative) stack.
void CSimOperatorPanel::TakePaperOff() {
    simulator_.SetSheetsOnTray(0);
}

void CSimOperatorPanel::UseBlankSheets(bool blank) {
    simulator_.SetBlankSheets(blank);
}

CSimOperatorPanel::View CSimOperatorPanel::Refresh() {
    simulator_.Poll();
    return Read();
}

CSimOperatorPanel::View CSimOperatorPanel::Read() const {
    View view;
    view.sensorState = simulator_.SensorState();
    // Every flag is a bit of the one sensor word, so it shows inputs set by any source, not only
    // this panel.
    view.stopHeld = (view.sensorState & CSimEngine::kBitStopKey) != 0;
    view.startHeld = (view.sensorState & CSimEngine::kBitStartKey) != 0;
    view.powerHeld = (view.sensorState & CSimEngine::kBitPowerKey) != 0;
    view.registrationCovered = (view.sensorState & CSimEngine::kBitRegistration) != 0;
    view.coverOpen = (view.sensorState & CSimEngine::kBitCoverOpen) != 0;
    view.sheetsOnTray = simulator_.SheetsOnTray();
    view.blankSheets = simulator_.BlankSheets();
    return view;
}
