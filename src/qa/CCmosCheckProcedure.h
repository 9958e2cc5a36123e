#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "qa/CCheckProcedure.h"

class CScannerCorvid;
class CSumBuf;

// The checker's second check, "CMOS Check": the LED response test of the front image sensor.
// One front LED colour at a time is lit; a reference read in colour then must show the lit
// colour's front plane in the white range and the other planes in the black range. A tested
// plane with too many pixels out of range records the item
// "<lit colour> LED Response test - <plane colour> data" as "NG" (the names are "Front Red",
// "Front Green" and "Front Blue"); the check goes on and fails at the end.
//
// Settings (section "CMOS Check"): "WaitTime" (1000 ms), "BlackLevel.Min" (0),
// "BlackLevel.Max" (960), "WhiteLevel.Min" (1280), "WhiteLevel.Max" (3680) and
// "NGPixelsRateMax" (5 per cent of a plane's pixels). A command error ends the check with the
// status lines "CMOS Check" and the error's text.
//
// The line items carry, per colour and tested plane, "<NG pixels> / <pixels>" with the most
// NG pixels allowed as the high limit.
//
// Which LED to change: the quick adjustment before the test aims every colour at the level
// the weakest colour reaches at full drive, so one dead LED leaves the live ones at a drive
// of a few steps and every colour fails alike. Each read lights one colour alone, though:
// its plane's mean above the other front planes of the same read, per step of the drive it
// was given, is that LED's light. When the check failed, the items
// "<colour> LED alone" carry it for each lit colour, with a quarter of the brightest
// colour's as the low limit, so that a dead or failing LED is named as NG; the verdict is
// the test's, as before.
class CCmosCheckProcedure : public CCheckProcedure {
public:
    static constexpr const char* kName = "CMOS Check";
    static constexpr std::array<const char*, 3> kColourNames = {"Front Red", "Front Green",
                                                                "Front Blue"};

    CCmosCheckProcedure(Context context, CScannerCorvid& scanner);
    ~CCmosCheckProcedure() override;

    std::string CheckName() const override { return kName; }
    bool AdvanceWhenDone() const override { return true; }
    bool RecordPassAutomatically() const override { return true; }

    // The file the verbose log writes for one lit colour: "<colour> LED Response Data.log" in
    // the scanner's temporary folder.
    std::filesystem::path DataFilePath(int colour) const;
    // The data files the last run wrote (the scanner's verbose log on), in colour order.
    std::vector<std::filesystem::path> DataFiles() const;

protected:
    int Check() override;

private:
    struct Plane {
        std::uint32_t minimum = 0;
        std::uint32_t maximum = 0;
        std::uint32_t ngCount = 0;
    };
    static constexpr int kPlanes = 6;

    void PrepareScanSettings();
    void LogLedValues();
    // The test of one lit colour; false when a tested plane failed.
    bool TestColour(int colour, const std::array<std::uint16_t, 7>& remembered);
    void WriteDataFile(int colour, const CSumBuf& buffer, std::size_t n);
    // The items "<colour> LED alone" from the lit colours' light per drive step.
    void AddLedAloneItems();
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    CScannerCorvid& scanner_;
    std::int32_t blackMin_ = 0, blackMax_ = 0, whiteMin_ = 0, whiteMax_ = 0;
    // Per colour: the lit plane's mean above the unlit front planes, and the drive of the
    // pair (0: not lit, left out).
    std::array<double, 3> litResponse_{};
    std::array<std::uint32_t, 3> litDrive_{};
    mutable std::mutex dataFilesMutex_;
    std::vector<std::filesystem::path> dataFiles_;
};
