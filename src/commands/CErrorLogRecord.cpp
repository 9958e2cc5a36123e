/*
 * Decodes 12-byte error log records and renders their time and code as text. ParseAll cuts a
 * buffer into consecutive records and builds each through the length-checking constructor.
 */
#include "commands/CErrorLogRecord.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

CErrorLogRecord::CErrorLogRecord(std::span<const Byte> bytes) {
    if (bytes.size() < kSize) {
        throw std::invalid_argument("an error log record needs 12 bytes, got " +
                                    std::to_string(bytes.size()));
    }
    // High byte first, so bytes 12h 34h give 1234h.
    year_ = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    month_ = bytes[2];
    day_ = bytes[3];
    hour_ = bytes[4];
    minute_ = bytes[5];
    second_ = bytes[6];
    // Byte 7 is skipped; the code is bytes 8..11.
    std::copy_n(bytes.begin() + 8, code_.size(), code_.begin());
}

std::vector<CErrorLogRecord> CErrorLogRecord::ParseAll(std::span<const Byte> bytes,
                                                       std::size_t maxRecords) {
    std::vector<CErrorLogRecord> records;
    // For example, 30 bytes hold two whole records, and the trailing 6 are dropped before the cap
    // of maxRecords applies.
    const std::size_t count = std::min(bytes.size() / kSize, maxRecords);
    records.reserve(count);
    // Each subspan is exactly 12 bytes, so the constructor never throws here.
    for (std::size_t i = 0; i < count; ++i) records.emplace_back(bytes.subspan(i * kSize, kSize));
    return records;
}

std::string CErrorLogRecord::TimeText() const {
    if (!HasTime()) return "No Time";
    char text[32];
    // The widest output is 26 bytes with the terminator (a 5-digit year and five 3-digit fields),
    // so 32 bytes never truncate.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", year_, month_, day_, hour_,
                  minute_, second_);
    return text;
}

std::string CErrorLogRecord::CodeText() const {
    // The code is shown as a C text, so a zero byte ends it.
    return std::string(code_.begin(), std::find(code_.begin(), code_.end(), Byte{0}));
}
