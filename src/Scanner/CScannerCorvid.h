#pragma once

#include <filesystem>
#include <memory>

#include "Scanner/CScanner.h"
#include "Scanner/adjust/CLightLevels.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "scan/CScanEngine.h"
#include "scan/CScanEngineHost.h"

class CToolIniFile;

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
    void PostProgressText(const std::string& text) { PostProgress(text); }

    // ---- Adjustments (CScannerCorvidAdjust.cpp; each family lives in Scanner/adjust/) ----

    // Dark and saturation levels of the last light and offset adjustments.
    CLightLevels& AdjustLevels() { return adjustLevels_; }
    // Every LED channel of both sides to its target; results in the adjusted copies.
    // Answers the most reference reads one channel took.
    int AdjustLeds();
    // Offset, gain, offset of the analog processor; results in the adjusted copies.
    void AdjustAnapro();
    // The quick lamp and analog adjustment in the current colour mode and resolution; the
    // finishing variant also halves the front Red, Green and Blue and sends them. 1 when done.
    int AdjustLampAnapro(bool finishing);

    // Black and white reference checks; leaves the black levels and shading coefficients.
    void BitAdjustment();
    // Lights one side at a time and fails on a side that stays dark.
    void ConnectCheck();
    // LED, anapro and bit adjustment in a row.
    void SensorAdjustmentSequence();
    CSumBuf& BlackLevels() { return blackLevels_; }
    CSumBuf& ShadingCoefficients() { return shadingCoefficients_; }

    // The registration routine with three positions on an HXD-118, else one.
    void RegistrationAdjustment();
    // The main window's one-value routine; answers the value written.
    int PreviewRegistrationAdjustment();
    // Registration value of the main window's routine (600 dpi dots).
    std::int16_t ReadRegistrationValue();
    void WriteRegistrationValue(std::int16_t value);

    // The double-feed sensor's light and target; false when it ended without success
    // (the reason is on the notice queue).
    bool DoubleFeedAdjustment();
    // The feed sensor's reference from ten readings; false after its message.
    bool FeedSensorAdjustment();

    // The feed-direction scale rate from the chart's marks. toolIni: the tool's INI values
    // (section ScaleAdjust), null for the defaults.
    std::uint16_t ScaleRateAdjustment(const CToolIniFile* toolIni = nullptr);

    // An adjustment data file into the adjustment flash area, verified.
    void WriteAdjustDataToScanner(const std::filesystem::path& file);
    // The Dokotai correction data, written to the temporary folder and the flash; answers
    // the entries written.
    int DokotaiAdjustment();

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
    CLightLevels adjustLevels_;
    CSumBuf blackLevels_;
    CSumBuf shadingCoefficients_;
};
