#pragma once

#include <cstdint>

#include "Scanner/adjust/CAdjustProcedure.h"
#include "base/Translate.h"

// Whether the image sensors, their LEDs and connectors work: the bit adjustment checks a
// black and a white reference column by column and leaves the black levels and shading
// coefficients for the host-side shading correction; the connect check lights one side at
// a time and fails on a side that stays dark; the sequence runs the LED, anapro and bit
// adjustments in a row.
class CSensorAdjustment : public CAdjustProcedure {
public:
    using CAdjustProcedure::CAdjustProcedure;

    // True when every column of [start, start + length) lies in [minimum, maximum]
    // (length -1: to the end). Logs the limits and the first failing value.
    bool LevelRangeCheck(const CSumBuf& buffer, std::size_t start, long long length,
                         std::uint32_t minimum, std::uint32_t maximum) const;
    void BitAdjustment();
    void ConnectCheck();
    void Sequence();

    // Corrects count values in place; nothing without black levels and coefficients.
    static void ShadingCorrection(std::uint32_t* values, const std::uint32_t* black,
                                  const std::uint32_t* coefficients, std::size_t count);

    // The errors in English; they are thrown translated.
    static constexpr const char* kFrontConnectError = Translatable(
        "Front Image sensor connect check error.\n Please check connector and sensor glass.");
    static constexpr const char* kBackConnectError = Translatable(
        "Back Image sensor connect check error.\n Please check connector and sensor glass.");
};
