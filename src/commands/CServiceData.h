#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/CPageData.h"

// The service data page (data type 8Ch, qualifier 0): 128 bytes the scanner keeps for
// service, read and written whole (commands::ReadServiceData / WriteServiceData). Fields are
// big-endian; bytes without an accessor are passed through unchanged.
class CServiceData : public CPageData {
public:
    static constexpr std::size_t kSize = 128;
    static constexpr std::uint16_t kQualifier = 0;

    static constexpr std::size_t kSensorPositionCorrectionOffset = 0;  // signed, micrometres
    static constexpr std::size_t kTotalCountOffset = 4;
    static constexpr std::size_t kSecondCounterOffset = 28;
    static constexpr std::size_t kSensorTypeOffset = 60;
    static constexpr std::size_t kSecondTypeByteOffset = 62;
    static constexpr std::size_t kSerialNumberOffset = 108;
    static constexpr std::size_t kSerialNumberSize = 16;
    // A serial number entered by hand keeps this many characters, so that the stored field
    // always ends with at least one zero byte.
    static constexpr std::size_t kSerialNumberTextLength = 15;
    // The counters that clearing the counters zeroes: the total count, the second counter
    // and nine further ones.
    static constexpr std::array<std::size_t, 11> kCounterOffsets = {4,  28, 32, 36, 40, 68,
                                                                    72, 76, 80, 84, 88};
    static constexpr Byte kHighestSensorType = 3;

    // 128 zero bytes.
    CServiceData();

    std::int32_t SensorPositionCorrection() const;
    void SetSensorPositionCorrection(std::int32_t micrometres);
    // The correction in lines at a resolution in dots per inch: micrometres x resolution x
    // 10 / 254000, truncated toward zero. Computed in 64 bits so that no value overflows.
    std::int64_t SensorPositionCorrectionLines(std::uint32_t resolution) const;

    std::uint32_t TotalCount() const { return Get32(kTotalCountOffset); }
    void SetTotalCount(std::uint32_t count) { Set32(kTotalCountOffset, count); }
    std::uint32_t SecondCounter() const { return Get32(kSecondCounterOffset); }
    void SetSecondCounter(std::uint32_t count) { Set32(kSecondCounterOffset, count); }
    // The counter at kCounterOffsets[index]; std::out_of_range for a bad index.
    std::uint32_t Counter(std::size_t index) const;
    void SetCounter(std::size_t index, std::uint32_t count);
    // Zeroes every counter of kCounterOffsets; no other byte changes.
    void ClearCounters();

    // 0..3; readers ignore a larger value.
    Byte SensorType() const { return GetByte(kSensorTypeOffset); }
    void SetSensorType(Byte type) { SetByte(kSensorTypeOffset, type); }
    Byte SecondTypeByte() const { return GetByte(kSecondTypeByteOffset); }
    void SetSecondTypeByte(Byte value) { SetByte(kSecondTypeByteOffset, value); }

    // The serial number text: the field's characters up to the first zero byte (all 16
    // when none is zero).
    std::string SerialNumber() const;
    std::array<Byte, kSerialNumberSize> SerialNumberBytes() const;
    // Stores the 16 bytes as given.
    void SetSerialNumber(std::span<const Byte, kSerialNumberSize> bytes);
    // Stores at most the first kSerialNumberTextLength characters, padded with zero bytes.
    void SetSerialNumberText(std::string_view text);
    // Whether the field can hold the text whole and every tool can show it back: at most
    // kSerialNumberTextLength characters of printable ASCII. Anything else would be cut in
    // the middle of a character or carry control characters into listings and files.
    static bool IsStorableSerialNumber(std::string_view text);
};
