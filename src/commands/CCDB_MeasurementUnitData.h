#pragma once

#include <cstdint>

#include "commands/CPageData.h"

// The measurement units page (03h) for MODE SELECT: the inch divided into basicUnit parts.
// Every window position and size the tool sends afterwards is in that unit.
class CCDB_MeasurementUnitData : public CPageData {
public:
    static constexpr std::uint16_t kUnitsPerInch = 1200;

    explicit CCDB_MeasurementUnitData(std::uint16_t basicUnit = kUnitsPerInch)
        : CPageData{0x00, 0x00, 0x00, 0x00, 0x03, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00} {
        Set16(8, basicUnit);
    }
};
