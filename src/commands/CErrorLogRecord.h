#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"

// One 12-byte record of the scanner's error log (read with commands::ReadErrorLog):
// year (16-bit big-endian, 0 = no time), month, day, hour, minute, second, one unused byte,
// and the error code as four characters. The records come back to back.
class CErrorLogRecord {
public:
    static constexpr std::size_t kSize = 12;

    // The record at the start of `bytes`; std::invalid_argument when fewer than 12 bytes.
    explicit CErrorLogRecord(std::span<const Byte> bytes);

    // Whole records in order, at most `maxRecords`; a trailing partial record is ignored.
    static std::vector<CErrorLogRecord> ParseAll(std::span<const Byte> bytes,
                                                 std::size_t maxRecords);

    std::uint16_t Year() const { return year_; }
    Byte Month() const { return month_; }
    Byte Day() const { return day_; }
    Byte Hour() const { return hour_; }
    Byte Minute() const { return minute_; }
    Byte Second() const { return second_; }
    bool HasTime() const { return year_ != 0; }
    const std::array<Byte, 4>& Code() const { return code_; }

    // "yyyy/mm/dd hh:mm:ss", or "No Time" for a record without time.
    std::string TimeText() const;
    // The four code bytes as characters, up to a zero byte.
    std::string CodeText() const;

private:
    std::uint16_t year_ = 0;
    Byte month_ = 0;
    Byte day_ = 0;
    Byte hour_ = 0;
    Byte minute_ = 0;
    Byte second_ = 0;
    std::array<Byte, 4> code_{};
};
