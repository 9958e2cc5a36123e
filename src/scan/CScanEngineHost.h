#pragma once

#include "commands/CSetting.h"

class CCommandObject;

// What the scan engine needs from the scanner object that owns it: the transport the image
// data is read through, the master scan settings (which only the engine's read thread
// changes while a scan runs), the sensor type, and the set-up commands sent before SCAN.
// Each command operation throws CCmdError on failure.
class CScanEngineHost {
public:
    virtual ~CScanEngineHost() = default;

    virtual CCommandObject& ScanTransport() = 0;
    virtual CSetting& ScanSettings() = 0;
    // 0..3, selects the segment layout.
    virtual int ScanSensorType() const = 0;

    // The scan-mode definitions (page 32h).
    virtual void DefineScanMode() = 0;
    // SET WINDOW for side 0 (front) or 1 (back) from ScanSettings().
    virtual void SetWindow(int side) = 0;
    // The current gains, offsets and LED values (send adjustment data).
    virtual void SendAdjustmentData() = 0;
    // SCAN with the window identifiers of the current acquisition mode and sides.
    virtual void Scan() = 0;
};
