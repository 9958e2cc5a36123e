#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "health/CHealthReport.h"

class CScannerCorvid;

// Makes a health report of a connected scanner from reads only: identification, counters,
// error log, component versions, the adjusted LED drives, gains and offsets, registration and
// scale values, and reference reads of the white and black level across the line. A setting
// a reference read needs (the working LED, gain and offset values, the acquisition mode) is
// put back as it was before the collector returns, whether the read worked or not; nothing
// is written to the scanner's flash, counters or service pages. A part that cannot be read
// leaves its attributes in the unknown state with the reason as advice; the others are still
// measured.
class CHealthCollector {
public:
    struct Settings {
        // The tool INI file: its section kIntervalsSection names the site's service
        // intervals, "name = sheets" (none by default).
        std::filesystem::path toolIni;
        // The checker INI file with the expected firmware version ("MAIN", "Num"), as the
        // checker's firmware version check reads it; empty or missing: not compared.
        std::filesystem::path checkerIni;
        bool simulated = false;
    };

    static constexpr const char* kIntervalsSection = "Health Service Intervals";

    // What is being read, for a progress line.
    using Progress = std::function<void(const std::string& step)>;

    CHealthCollector(CScannerCorvid& scanner, Settings settings);

    CHealthReport Collect(const Progress& progress = {});

    // The white levels (dark removed) the LED adjustment brings the reference to with its
    // default rates, for colour and for gray.
    static constexpr double kColourWhiteTarget = 3500;
    static constexpr double kGrayWhiteTarget = 3500;

private:
    void ReadLines(CHealthReport& report);

    CScannerCorvid& scanner_;
    Settings settings_;
};
