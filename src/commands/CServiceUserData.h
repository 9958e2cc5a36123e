#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/CPageData.h"

// The service user data page (data type 8Ch, qualifier 1): 128 bytes of user-facing service
// values, read and written whole (commands::ReadServiceUserData / WriteServiceUserData).
// Fields are big-endian; bytes without an accessor are passed through unchanged.
class CServiceUserData : public CPageData {
public:
    static constexpr std::size_t kSize = 128;
    static constexpr std::uint16_t kQualifier = 1;

    static constexpr std::size_t kSleepTimeOffset = 12;
    static constexpr std::size_t kMaximumDocumentLengthOffset = 16;  // micrometres
    static constexpr std::size_t kUserScaleRateOffset = 44;
    static constexpr std::size_t kAutoPowerOffTimeOffset = 56;

    // The user scale rate that means 100 %.
    static constexpr std::uint16_t kScaleRateHundredPercent = 32768;
    // What the factory set-up writes.
    static constexpr std::uint32_t kFactorySleepTime = 12;
    static constexpr std::uint32_t kFactoryAutoPowerOffTime = 14400000;

    // 128 zero bytes.
    CServiceUserData();

    // 0 means sleep mode off.
    std::uint32_t SleepTime() const { return Get32(kSleepTimeOffset); }
    void SetSleepTime(std::uint32_t value) { Set32(kSleepTimeOffset, value); }
    std::uint32_t MaximumDocumentLength() const { return Get32(kMaximumDocumentLengthOffset); }
    void SetMaximumDocumentLength(std::uint32_t micrometres) {
        Set32(kMaximumDocumentLengthOffset, micrometres);
    }
    std::uint16_t UserScaleRate() const { return Get16(kUserScaleRateOffset); }
    void SetUserScaleRate(std::uint16_t value) { Set16(kUserScaleRateOffset, value); }
    std::uint32_t AutoPowerOffTime() const { return Get32(kAutoPowerOffTimeOffset); }
    void SetAutoPowerOffTime(std::uint32_t value) { Set32(kAutoPowerOffTimeOffset, value); }
};
