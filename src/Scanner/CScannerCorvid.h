#pragma once

#include "Scanner/CScanner.h"

// The HXD-118 itself: its sensors deliver fewer usable columns than the capabilities page
// announces, depending on the sensor type and resolution.
class CScannerCorvid : public CScanner {
public:
    using CScanner::CScanner;

    std::int32_t MaxWidth() const override;

    // The widest window for a base width at a sensor type and X resolution.
    static std::int32_t CorvidMaxWidth(std::int32_t baseWidth, int sensorType, int xResolution);
};
