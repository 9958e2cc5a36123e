#pragma once

#include <cstddef>
#include <cstdint>

#include "base/CMsgBuffer.h"

// The ASPI request blocks the transport and the managers exchange (the published ASPI for
// Win32 layouts; numbers little-endian). Addresses (data buffer, completion event) travel as
// address words (AddressWord.h).
namespace aspi {

// Command codes (byte 0 of every request block).
constexpr Byte kHostAdapterInquiry = 0x00;
constexpr Byte kExecuteScsiCommand = 0x02;
constexpr Byte kRescanBus = 0x07;

// Request status (byte 1).
constexpr Byte kStatusPending = 0x00;
constexpr Byte kStatusCompleted = 0x01;
constexpr Byte kStatusAborted = 0x02;
constexpr Byte kStatusError = 0x04;
constexpr Byte kStatusInvalidCommand = 0x80;
constexpr Byte kStatusInvalidHostAdapter = 0x81;
constexpr Byte kStatusNoDevice = 0x82;

// GetASPI32SupportInfo: bits 8..15 the status, bits 0..7 the number of host adapters.
constexpr std::uint32_t SupportInfo(Byte status, Byte adapterCount) {
    return (std::uint32_t{status} << 8) | adapterCount;
}

// Sizes of the three request blocks.
constexpr std::size_t kExecuteBlockSize = 80;
constexpr std::size_t kHostAdapterInquirySize = 60;
constexpr std::size_t kRescanBlockSize = 8;

// Offsets shared by every request block.
constexpr std::size_t kCommandCodeOffset = 0;
constexpr std::size_t kStatusOffset = 1;
constexpr std::size_t kHostAdapterOffset = 2;
constexpr std::size_t kFlagsOffset = 3;

// Execute-command request block.
constexpr std::size_t kTargetOffset = 8;
constexpr std::size_t kLunOffset = 9;
constexpr std::size_t kDataLengthOffset = 12;
constexpr std::size_t kDataAddressOffset = 16;
constexpr std::size_t kSenseLengthOffset = 20;
constexpr std::size_t kCdbLengthOffset = 21;
constexpr std::size_t kHostAdapterStatusOffset = 22;
constexpr std::size_t kTargetStatusOffset = 23;
constexpr std::size_t kEventOffset = 24;
constexpr std::size_t kCdbOffset = 48;
constexpr std::size_t kMaxCdbLength = 16;
constexpr std::size_t kSenseAreaOffset = 64;
constexpr std::size_t kSenseAreaSize = 16;

// Flags of the execute-command request block.
constexpr Byte kFlagDataIn = 0x08;
constexpr Byte kFlagDataOut = 0x10;
constexpr Byte kFlagEventNotify = 0x40;

constexpr Byte kSenseLength = 14;
// Target status of a command that ended with CHECK CONDITION.
constexpr Byte kTargetCheckCondition = 0x02;
// Host adapter status for a device that did not answer selection.
constexpr Byte kHostAdapterSelectionTimeout = 0x11;

}  // namespace aspi
