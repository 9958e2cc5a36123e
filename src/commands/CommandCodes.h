#pragma once

#include "base/CMsgBuffer.h"

// The numbers of the scanner's command vocabulary: operation codes, the data type codes of
// READ(10) and SEND(10), and the sub-codes of the FFh vendor control block. Builders
// (commands/Commands.h) are the only code that puts these into command blocks.
namespace commands {

namespace opcode {
inline constexpr Byte kTestUnitReady = 0x00;
inline constexpr Byte kRequestSense = 0x03;
inline constexpr Byte kInquiry = 0x12;
inline constexpr Byte kModeSelect6 = 0x15;
inline constexpr Byte kScan = 0x1B;
inline constexpr Byte kReceiveDiagnosticResults = 0x1C;
inline constexpr Byte kSetWindow = 0x24;
inline constexpr Byte kRead10 = 0x28;
inline constexpr Byte kSend10 = 0x2A;
inline constexpr Byte kFirmwareTransfer = 0x2C;
inline constexpr Byte kWriteFlash = 0x2D;
inline constexpr Byte kReadFlash = 0x2E;
inline constexpr Byte kObjectPosition = 0x31;
// The scanner swaps the usual WRITE BUFFER / READ BUFFER codes: 3Bh reads, 3Ch writes.
inline constexpr Byte kReadMemory = 0x3B;
inline constexpr Byte kWriteMemory = 0x3C;
inline constexpr Byte kVendorC2 = 0xC2;
inline constexpr Byte kVendorC5 = 0xC5;
inline constexpr Byte kReadScanMode = 0xD5;
inline constexpr Byte kDefineScanMode = 0xD6;
inline constexpr Byte kReadAdjustData = 0xE0;
inline constexpr Byte kSendAdjustData = 0xE1;
inline constexpr Byte kVendorE9 = 0xE9;
inline constexpr Byte kReadErrorLog = 0xFD;
inline constexpr Byte kVendorFE = 0xFE;
inline constexpr Byte kVendorControl = 0xFF;
}  // namespace opcode

// Data type codes (byte 2 of READ(10) and SEND(10)).
namespace datatype {
inline constexpr Byte kImage = 0x00;               // READ: image data; SEND: shading data
inline constexpr Byte kPageInformation = 0x80;     // READ, 16 bytes
inline constexpr Byte kPendingText = 0x84;         // READ, 8 bytes; empty text = nothing pending
inline constexpr Byte kStateFlag = 0x8B;           // READ, 1 byte, bit 0
inline constexpr Byte kServiceData = 0x8C;         // READ and SEND, 128 bytes, qualifier below
inline constexpr Byte kScannerInformation = 0x99;  // READ, 16 bytes
inline constexpr Byte kScanStateFlag = 0xA1;       // READ, 1 byte, bit 0, while scanning

// Qualifiers of kServiceData (bytes 4..5).
inline constexpr std::uint16_t kServiceDataQualifier = 0;
inline constexpr std::uint16_t kServiceUserDataQualifier = 1;
}  // namespace datatype

// Sub-codes of the FFh vendor control block (byte 2).
namespace vendor {
inline constexpr Byte kReadLightAdjMode = 0x1E;
inline constexpr Byte kSendLightAdjMode = 0x1F;
inline constexpr Byte kReadDoubleFeedValues = 0x20;
inline constexpr Byte kWriteDoubleFeedValues = 0x21;
inline constexpr Byte kAnalogReadings = 0x29;
inline constexpr Byte kReadScaleRate = 0x43;
inline constexpr Byte kWriteScaleRate = 0x44;
inline constexpr Byte kReadRegistration = 0x47;
inline constexpr Byte kWriteRegistration = 0x48;
inline constexpr Byte kFeedSensorReference4D = 0x4D;
inline constexpr Byte kWriteFeedSensorReference = 0x4E;
inline constexpr Byte kFeedSensorReference4F = 0x4F;
inline constexpr Byte kMainMotor = 0x50;
inline constexpr Byte kSensorState = 0x52;
inline constexpr Byte kLedPattern = 0x53;
inline constexpr Byte kStatus = 0x55;
inline constexpr Byte kPickMotor = 0x5E;
inline constexpr Byte kFlatBedMotor = 0x5F;
inline constexpr Byte kBoot = 0x65;
inline constexpr Byte kChangeBootMode = 0x66;
inline constexpr Byte kDfdLightValue = 0x80;  // generic form, parameter 51h
inline constexpr Byte kReselect = 0xC7;
inline constexpr Byte kDoubleFeedAdjustMode = 0xC9;
inline constexpr Byte kVendorCC = 0xCC;
inline constexpr Byte kComponentVersion = 0xCF;
inline constexpr Byte kImprinterState = 0xD6;
inline constexpr Byte kVendorDB = 0xDB;
inline constexpr Byte kVendorDC = 0xDC;
inline constexpr Byte kInitializeFirst = 0xFC;   // "&Initialize" sends FCh, then FDh,
inline constexpr Byte kInitializeSecond = 0xFD;  // then vendor command FEh
}  // namespace vendor

}  // namespace commands
