#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "Scanner/adjust/CAdjustProcedure.h"

// Writes an adjustment data file into the scanner's adjustment flash area, which starts at
// 10080000h: the scanner is switched to its boot program, the file is cut to the area's
// 512 KiB, and every flash map region that overlaps it is erased, written, read back and
// compared before the next. A region already written stays written when a later one fails.
class CAdjustDataWriter : public CAdjustProcedure {
public:
    static constexpr std::uint32_t kAreaStart = 0x10080000;
    static constexpr std::size_t kAreaSize = 0x80000;

    // The waits let the scanner switch programs and settle its flash; tests shorten them.
    struct Waits {
        std::chrono::milliseconds bootSwitch{2000};
        std::chrono::milliseconds beforeReadBack{500};
    };

    explicit CAdjustDataWriter(CScannerCorvid& scanner);
    CAdjustDataWriter(CScannerCorvid& scanner, Waits waits)
        : CAdjustProcedure(scanner), waits_(waits) {}

    // Answers the number of bytes written.
    std::size_t Write(const std::filesystem::path& file);

private:
    Waits waits_;
};
