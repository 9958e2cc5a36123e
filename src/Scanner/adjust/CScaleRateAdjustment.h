#pragma once

#include <cstdint>
#include <string>

#include "Scanner/adjust/CAdjustProcedure.h"

class CToolIniFile;

// The feed-direction length correction: scans a chart whose marks are a known distance
// apart, measures that distance in two columns and writes known / measured as the scale
// rate (32768 = 100 %). A ratio beyond the accepted deviation leaves 100 % in the scanner.
class CScaleRateAdjustment : public CAdjustProcedure {
public:
    // toolIni: the tool's own INI file (section "ScaleAdjust"); null for the defaults.
    CScaleRateAdjustment(CScannerCorvid& scanner, const CToolIniFile* toolIni)
        : CAdjustProcedure(scanner), toolIni_(toolIni) {}

    struct Result {
        int rightLine = 0;
        int leftLine = 0;
        double measuredMm = 0.0;
        double ratio = 0.0;
        std::uint16_t written = 32768;
    };

    // Throws "Adjustment failed." after the "Scale Rate Adjustment Error" message.
    Result Run();

    // The scale rate for a ratio, and whether the ratio is within scaleMax percent.
    static std::uint16_t RateFor(double ratio);
    static bool Accepted(double ratio, int scaleMaxPercent);

private:
    struct Edges {
        int top = 0;
        int bottom = 0;
        int size = 0;
        int line = 0;
    };
    int IniInt(const char* key, int defaultValue) const;
    double IniDouble(const char* key, const char* defaultValue) const;

    const CToolIniFile* toolIni_;
};
