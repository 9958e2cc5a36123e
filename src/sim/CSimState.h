#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"
#include "sim/CSimConfig.h"
#include "sim/CSimFlash.h"

// Everything the simulated scanner keeps across power cycles. Stored in the state folder as
// "state.json" plus one file per flash block, each replaced atomically.
class CSimState {
public:
    static constexpr std::size_t kServicePageSize = 128;
    static constexpr std::size_t kDfdPageSize = 64;
    static constexpr std::size_t kColourModePageSize = 176;
    static constexpr std::size_t kAdjustmentPageSize = 40;
    static constexpr std::size_t kErrorRecordSize = 12;
    static constexpr std::size_t kMaxErrorRecords = 64;

    // Offsets in the service data page.
    static constexpr std::size_t kSensorCorrectionOffset = 0;
    static constexpr std::size_t kTotalCountOffset = 4;
    static constexpr std::size_t kSensorTypeOffset = 60;
    static constexpr std::size_t kSensorTypeSecondOffset = 62;
    static constexpr std::size_t kSerialOffset = 108;
    static constexpr std::size_t kSerialSize = 16;
    // The counters that grow with every fed sheet.
    static constexpr std::array<std::size_t, 3> kSheetCounterOffsets{4, 28, 68};
    // Offsets in the service user data page.
    static constexpr std::size_t kSleepTimeOffset = 12;
    static constexpr std::size_t kMaxDocumentLengthOffset = 16;
    static constexpr std::size_t kUserScaleRateOffset = 44;
    static constexpr std::size_t kPowerOffTimeOffset = 56;

    // Registration values in dots at 600 dpi; "on" values are kept negated, as the scanner
    // reports them.
    struct Registration {
        std::int16_t off = 0;
        std::int16_t onNegated = 0;
    };
    enum Position { kCentre = 0, kLeft = 1, kRight = 2 };

    // A new scanner as the configuration describes it.
    explicit CSimState(const CSimConfig& config);

    std::array<Byte, kServicePageSize> serviceData{};
    std::array<Byte, kServicePageSize> serviceUserData{};
    std::array<Registration, 3> registration{};
    std::int16_t fbOffset = 0;
    std::int16_t imprinterTrailing = 0;
    std::int16_t imprinterLeading = 0;
    std::uint16_t scaleRate = 32768;
    std::uint16_t feedSensorReference = 0;
    std::array<Byte, kDfdPageSize> dfdPage{};
    std::array<Byte, kColourModePageSize> colourModePage{};
    std::array<Byte, kAdjustmentPageSize> adjustmentPage{};
    std::vector<std::array<Byte, kErrorRecordSize>> errorLog;
    bool bootProgram = false;  // the scanner stays in its boot program until reset
    CSimFlash flash;

    Byte SensorType() const { return serviceData[kSensorTypeOffset]; }
    // Counts one fed sheet in the sheet counters.
    void CountSheet();

    // Reads the folder's state; a folder without state keeps the values given at
    // construction. Throws std::runtime_error for a damaged state file.
    void Load(const std::filesystem::path& folder);
    // Writes state.json when it changed (or is missing) and the changed flash blocks. A flash
    // load programs a thousand pieces: rewriting the unchanged rest each time costs more than
    // the writes themselves on a disk.
    void Save(const std::filesystem::path& folder);
    static bool Exists(const std::filesystem::path& folder);

private:
    std::string Serialized() const;

    // What state.json holds as far as this object knows: the text it last wrote or read the
    // state from; empty when there is none yet.
    std::string stored_;
};
