#pragma once

#include <memory>

#include "Scanner/CScanner.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "scan/CScanEngine.h"
#include "scan/CScanEngineHost.h"

// The HXD-118 itself: its sensors deliver fewer usable columns than the capabilities page
// announces, depending on the sensor type and resolution. It owns the scan engine that
// sheet scans run through and the raw acquisition operations of the adjustments.
class CScannerCorvid : public CScanner, public CScanEngineHost {
public:
    CScannerCorvid(std::unique_ptr<CCommandObject> stillImage,
                   std::unique_ptr<CCommandObject> aspi);
    ~CScannerCorvid() override;

    std::int32_t MaxWidth() const override;

    // The widest window for a base width at a sensor type and X resolution.
    static std::int32_t CorvidMaxWidth(std::int32_t baseWidth, int sensorType, int xResolution);

    // ---- Scanning -----------------------------------------------------------------------

    CScanEngine& ScanEngine() { return engine_; }
    CRawAcquisition& Acquisition() { return acquisition_; }
    // Texts for message boxes raised by scanning work on a worker thread, for the user-
    // interface thread to show.
    CMessageQueue& NoticeQueue() { return engine_.NoticeQueue(); }
    void LogLine(const std::string& line) const { Log(line); }

    // The set-up commands of a scan, from the scanner object's settings record: the scanner
    // object's own commands, offered to the scan engine.
    using CScanner::SendAdjustmentData;
    using CScanner::SetWindow;
    void DefineScanMode() override { CScanner::DefineScanMode(); }
    void SetWindow(int side) override { CScanner::SetWindow(side); }
    void SendAdjustmentData() override { CScanner::SendAdjustmentData(); }
    void Scan() override { CScanner::Scan(); }
    CCommandObject& ScanTransport() override { return *this; }
    CSetting& ScanSettings() override { return *this; }
    int ScanSensorType() const override { return SensorType(); }

private:
    CScanEngine engine_;
    CRawAcquisition acquisition_;
};
