#pragma once

#include <QWizard>
#include <chrono>
#include <filesystem>

#include "qa/CLineRecord.h"
#include "qa/CResultSet.h"

class CScannerCorvid;
class CPspSensorCheckDlg;
class CPspCmosCheckDlg;
class CPspFirmwareVersionCheckDlg;
class CPspFinalPageDlg;
class CCheckTemplatePropertyPage;

// The checker's sequence for one scanner: keys and sensors, the front sensor's LED response,
// the firmware versions and the verdict, one page each, sharing one result set.
class CCheckerWizard : public QWizard {
    Q_OBJECT
public:
    struct Files {
        std::filesystem::path toolIni;     // the checks' settings, one section per check
        std::filesystem::path checkerIni;  // "Bin/Tool.ini": the expected firmware version
        // Where the run's line record goes when it reaches its end; empty: nowhere.
        std::filesystem::path lineResults;
        // The files of the running executable (the line results file as its tool INI file
        // names it).
        static Files ForExecutable();
    };

    CCheckerWizard(CScannerCorvid& scanner, const Files& files, QWidget* parent = nullptr);
    ~CCheckerWizard() override;

    CResultSet& Results() { return results_; }
    CPspSensorCheckDlg* SensorPage() const { return sensor_; }
    CPspCmosCheckDlg* CmosPage() const { return cmos_; }
    CPspFirmwareVersionCheckDlg* FirmwarePage() const { return firmware_; }
    CPspFinalPageDlg* FinalPage() const { return final_; }

    // What the run found, for the line results file: the checks' items, the scanner's serial
    // number and revision, when the run started and now.
    CLineRecord LineRecord() const;

signals:
    // The run reached the final page for the first time; its verdict is shown and its line
    // record appended.
    void RunEnded(bool passed);

public slots:
    // Closing the wizard first stops the running check and waits for it.
    void done(int result) override;

private:
    void WaitForWorkers();
    void OnVerdictShown(bool passed);

    CScannerCorvid& scanner_;
    std::filesystem::path lineResults_;
    std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
    CResultSet results_;
    CPspSensorCheckDlg* sensor_ = nullptr;
    CPspCmosCheckDlg* cmos_ = nullptr;
    CPspFirmwareVersionCheckDlg* firmware_ = nullptr;
    CPspFinalPageDlg* final_ = nullptr;
};
