/*
 * Reads and writes fields of the 128-byte service data page through CPageData's big-endian
 * accessors. It covers the signed sensor position correction and its conversion to scan lines, the
 * counters listed in kCounterOffsets, and the 16-byte serial number field as bytes or as text.
 * IsStorableSerialNumber only checks a text; SetSerialNumberText stores whatever it is given, cut
 * to 15 characters.
 */
#include "commands/CServiceData.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::int64_t kMicrometresPerTenthInch = 254000;

}  // namespace

CServiceData::CServiceData() : CPageData(kSize) {}

std::int32_t CServiceData::SensorPositionCorrection() const {
    return static_cast<std::int32_t>(Get32(kSensorPositionCorrectionOffset));
}

void CServiceData::SetSensorPositionCorrection(std::int32_t micrometres) {
    Set32(kSensorPositionCorrectionOffset, static_cast<std::uint32_t>(micrometres));
}

// Example: 254 micrometres at 300 dpi gives 254 x 300 x 10 / 254000 = 3 lines, and -100 at 300 dpi
// gives -300000 / 254000, which truncates to -1.
std::int64_t CServiceData::SensorPositionCorrectionLines(std::uint32_t resolution) const {
    // 10 / 254000 turns micrometres into inches (25 400 micrometres each).
    return std::int64_t{SensorPositionCorrection()} * resolution * 10 / kMicrometresPerTenthInch;
}

std::uint32_t CServiceData::Counter(std::size_t index) const {
    return Get32(kCounterOffsets.at(index));
}

void CServiceData::SetCounter(std::size_t index, std::uint32_t count) {
    Set32(kCounterOffsets.at(index), count);
}

void CServiceData::ClearCounters() {
    // Check the last counter first so that a short page is refused before any byte changes.
    Get32(kCounterOffsets.back());
    for (const std::size_t offset : kCounterOffsets) Set32(offset, 0);
}

std::string CServiceData::SerialNumber() const {
    const auto bytes = SerialNumberBytes();
    const auto end = std::find(bytes.begin(), bytes.end(), Byte{0});
    return std::string(bytes.begin(), end);
}

std::array<Byte, CServiceData::kSerialNumberSize> CServiceData::SerialNumberBytes() const {
    std::array<Byte, kSerialNumberSize> bytes{};
    for (std::size_t i = 0; i < kSerialNumberSize; ++i) {
        bytes[i] = GetByte(kSerialNumberOffset + i);
    }
    return bytes;
}

void CServiceData::SetSerialNumber(std::span<const Byte, kSerialNumberSize> bytes) {
    for (std::size_t i = 0; i < kSerialNumberSize; ++i) SetByte(kSerialNumberOffset + i, bytes[i]);
}

// An empty text passes. A char above 7Eh fails whether char is unsigned, or signed and therefore
// negative, so nothing outside ASCII passes.
bool CServiceData::IsStorableSerialNumber(std::string_view text) {
    return text.size() <= kSerialNumberTextLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The array starts all zero, so a three-character text leaves 13 zero bytes, text past 15
// characters is cut without notice, and byte 15 always stays zero.
void CServiceData::SetSerialNumberText(std::string_view text) {
    std::array<Byte, kSerialNumberSize> bytes{};
    const std::size_t count = std::min(text.size(), kSerialNumberTextLength);
    std::copy_n(text.begin(), count, bytes.begin());
    SetSerialNumber(bytes);
}
