/*
 * Names every sense condition the simulated scanner reports as a key, additional sense code and
 * qualifier triple, together with the constants of the 14-byte fixed format and the builder that
 * lays them out. Conditions compare member by member, so handlers and checks can match a reported
 * condition against these names exactly.
 */
#pragma once

#include <array>
#include <cstdint>

#include "base/CMsgBuffer.h"

// A sense condition: key, additional sense code and qualifier.
struct SimSenseCondition {
    Byte key = 0;
    Byte asc = 0;
    Byte ascq = 0;
    friend bool operator==(const SimSenseCondition&, const SimSenseCondition&) = default;
};

// The conditions the simulated scanner reports, by name.
namespace SimSense {

inline constexpr Byte kResponseCurrent = 0x70;
// Bit 5 of byte 2, ORed with the sense key by Build.
inline constexpr Byte kIncorrectLengthBit = 0x20;
inline constexpr Byte kAdditionalLength = 6;  // bytes after byte 7 in the 14-byte form

// All zero; DataWithResidue pairs it with the incorrect-length bit to report a short transfer
// without an error key.
inline constexpr SimSenseCondition kNoSense{0, 0x00, 0x00};
inline constexpr SimSenseCondition kPaperJam{3, 0x80, 0x00};
inline constexpr SimSenseCondition kCoverOpen{3, 0x80, 0x01};
inline constexpr SimSenseCondition kPaperJamFeed{3, 0x80, 0x02};
inline constexpr SimSenseCondition kNoPaper{3, 0x3A, 0x00};
inline constexpr SimSenseCondition kLampOver{3, 0x60, 0x00};
inline constexpr SimSenseCondition kHardwareError{4, 0x80, 0x04};
inline constexpr SimSenseCondition kParameterListLength{5, 0x1A, 0x00};
inline constexpr SimSenseCondition kInvalidOperationCode{5, 0x20, 0x00};
inline constexpr SimSenseCondition kInvalidFieldInCdb{5, 0x24, 0x00};
inline constexpr SimSenseCondition kInvalidFieldInParameterList{5, 0x26, 0x00};
inline constexpr SimSenseCondition kCommandSequenceError{5, 0x2C, 0x00};
// Shares key 5 and ASC 2Ch with kCommandSequenceError and differs only in the qualifier, so the
// defaulted comparison still tells them apart.
inline constexpr SimSenseCondition kTooManyWindows{5, 0x2C, 0x01};
inline constexpr SimSenseCondition kWriteProtected{7, 0x27, 0x00};

// Fixed-format sense data, 14 bytes.
std::array<Byte, 14> Build(SimSenseCondition condition, bool incorrectLength = false,
                           std::uint32_t information = 0);

}  // namespace SimSense
