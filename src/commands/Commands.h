#pragma once

#include <cstdint>

#include "base/CMsgBuffer.h"
#include "commands/CCDB_Read.h"
#include "commands/CCDB_Send.h"
#include "commands/CCDB_Vendor.h"
#include "commands/CCommandBlock.h"

// Builders for every command block of the scanner's vocabulary, one function per command.
//
// Each returns a CCommandBlock (or the READ/SEND/vendor subclass) whose bytes are complete
// and whose Direction() and DataLength() say what data phase goes with it; issue it with
// commands::Issue / IssueIn / IssueOut (commands/IssueCommand.h). No other code writes raw
// offsets into these blocks. Builders throw std::out_of_range for a value that does not fit
// its field instead of cutting it.
//
// Blocks whose pages belong to the window and scan-mode definitions (SET WINDOW, scan-mode
// pages, SCAN, MODE SELECT, adjustment data) and the flash and firmware transfer commands
// are built next to their pages; they use the codes of commands/CommandCodes.h.
namespace commands {

// ---- 6-byte blocks -----------------------------------------------------------------------

// 00 00 00 00 00 00, no data.
CCommandBlock TestUnitReady();
// 03 00 00 00 0E 00, in 14: fixed-format sense of the last failure.
CCommandBlock RequestSense();
// 12 00 00 00 n 00, in n (the standard answer is 36 or 48 bytes).
CCommandBlock Inquiry(Byte length);
// 12 01 F0 00 n 00, in n: vital product data page F0h (n is 1Eh or 30h).
inline constexpr Byte kInquiryPageF0Length = 0x1E;
CCommandBlock InquiryPageF0(Byte length = kInquiryPageF0Length);
// 1C 00 00 00 08 00, in 8: bytes 4..7 of the answer are the hardware error code.
CCommandBlock ReceiveDiagnosticResults();

// ---- 10-byte blocks ----------------------------------------------------------------------

// 31 f 00 ... 00, no data; only the low three bits of the function are sent (1, 2, 4, 5
// exist: 4 ejects the sheet, 5 feeds one).
CCommandBlock ObjectPosition(Byte function);
inline constexpr Byte kObjectPositionEject = 4;
inline constexpr Byte kObjectPositionFeed = 5;

// 3B 00 address(4) length(3) 00, in length: scanner memory from address.
CCommandBlock ReadMemory(std::uint32_t address, std::uint32_t length);
// 3C 00 address(4) length(3) 00, out length.
CCommandBlock WriteMemory(std::uint32_t address, std::uint32_t length);

// E9 00 00 00 selector(2) length(3) 00, out length. The form in use sends selector 3 with
// four zero bytes.
CCommandBlock VendorE9(std::uint16_t selector, std::uint32_t length);
inline constexpr std::uint16_t kVendorE9Selector = 3;
inline constexpr std::uint32_t kVendorE9Length = 4;

// FE 00 80 22 00 00 00 00 00 00, no data.
CCommandBlock VendorFE();

// FD 00 80 22 00 00 00 n n 00, in n = 12 x records (16-bit in bytes 7..8). At most
// kMaxErrorLogRecords records fit that field.
CCommandBlock ReadErrorLog(std::uint16_t records);
inline constexpr std::uint32_t kErrorLogRecordSize = 12;
inline constexpr std::uint16_t kMaxErrorLogRecords = 0xFFFF / kErrorLogRecordSize;

// ---- READ(10) / SEND(10) by data type ----------------------------------------------------

// The image page is read in chunks of this size.
inline constexpr std::uint32_t kImageChunkSize = 1048576;
inline constexpr std::uint32_t kPageInformationSize = 16;
inline constexpr std::uint32_t kServicePageSize = 128;

CCDB_Read ReadImageChunk(std::uint32_t length = kImageChunkSize);  // type 00h, in
CCDB_Send SendShading(std::uint32_t length);                       // type 00h, out
CCDB_Read ReadPageInformation();                                   // type 80h, in 16
CCDB_Read ReadPendingText();                                       // type 84h, in 8
CCDB_Read ReadStateFlag();                                         // type 8Bh, in 1
CCDB_Read ReadServiceData();                                       // type 8Ch qualifier 0, in 128
CCDB_Send WriteServiceData();                                      // type 8Ch qualifier 0, out 128
CCDB_Read ReadServiceUserData();                                   // type 8Ch qualifier 1, in 128
CCDB_Send WriteServiceUserData();                                  // type 8Ch qualifier 1, out 128
CCDB_Read ReadScannerInformation();                                // type 99h, in 16
CCDB_Read ReadScanStateFlag();                                     // type A1h, in 1

// ---- FFh vendor control block ------------------------------------------------------------

// The generic forms: FF 00 sub parameter(3) length(3) 00.
CCDB_Vendor VendorRead(Byte subCode, std::uint32_t parameter, std::uint32_t length);
CCDB_Vendor VendorWrite(Byte subCode, std::uint32_t parameter, std::uint32_t length);
// Without data (Boot, Reselect, the "&Initialize" pair ...).
CCDB_Vendor VendorCommand(Byte subCode);

CCDB_Vendor ReadLightAdjMode();  // 1Eh, in 176
CCDB_Vendor SendLightAdjMode();  // 1Fh, out 176
inline constexpr std::uint32_t kLightAdjModeSize = 176;
CCDB_Vendor ReadDoubleFeedValues();   // 20h, in 64
CCDB_Vendor WriteDoubleFeedValues();  // 21h, out 64
inline constexpr std::uint32_t kDoubleFeedValuesSize = 64;
CCDB_Vendor ReadAnalogReadings();  // 29h, in 128
CCDB_Vendor ReadScaleRate();       // 43h, in 2
CCDB_Vendor WriteScaleRate();      // 44h, out 2
// 47h / 48h: the qualifier in bytes 4..5 selects the layout (0, 1 or 512), length 4..36.
CCDB_Vendor ReadRegistration(std::uint16_t qualifier, std::uint32_t length);
CCDB_Vendor WriteRegistration(std::uint16_t qualifier, std::uint32_t length);
CCDB_Vendor WriteFeedSensorReference();  // 4Eh, out 2
CCDB_Vendor MainMotor();                 // 50h, out 3 (payloads below)
CCDB_Vendor ReadSensorState();           // 52h, in 4: 32-bit sensor and key state
CCDB_Vendor LedPattern();                // 53h, out 5
CCDB_Vendor ReadStatus();                // 55h, in 16
CCDB_Vendor PickMotor();                 // 5Eh, out 3
CCDB_Vendor FlatBedMotor();              // 5Fh, out 3
CCDB_Vendor WriteDfdLightValue();        // 80h parameter 51h, out 1: light drive 0..255
CCDB_Vendor Boot();                      // 65h, no data: restart into the boot program
CCDB_Vendor ChangeBootMode();            // 66h, no data: boot program, same connection
CCDB_Vendor Reselect();                  // C7h, no data: reset; reconnect afterwards
CCDB_Vendor SetDoubleFeedAdjustMode();   // C9h, out 1: 1 on, 0 off
CCDB_Vendor WriteVendorCC();             // CCh, out 1 (payload VendorCCPayload)
CCDB_Vendor ReadComponentVersion(std::uint16_t index);  // CFh, index in bytes 4..5, in 24
inline constexpr std::uint32_t kComponentVersionSize = 24;
CCDB_Vendor ReadImprinterState();  // D6h, in 10
CCDB_Vendor InitializeFirst();     // FCh, no data
CCDB_Vendor InitializeSecond();    // FDh, no data

// ---- Data-out payloads of the mechanism commands -----------------------------------------

// Main and pick motor running: speed (big-endian) then (bitA ? 02h : 0) | (bitB ? 01h : 0).
CMsgBuffer MotorRunPayload(std::uint16_t speed, bool controlBitA, bool controlBitB);
// Flat-bed motor running: 00 01 then (bitB ? 01h : 0) | (bitA ? 02h : 0).
CMsgBuffer FlatBedMotorRunPayload(bool controlBitA, bool controlBitB);
// Any motor stopped: three zero bytes.
CMsgBuffer MotorStopPayload();

// The LEDs of both sensors: byte 0 carries the colour bits per side, byte 2 the extra flag.
struct LedPatternBits {
    bool firstRed = false;     // 40h
    bool firstGreen = false;   // 20h
    bool firstBlue = false;    // 10h
    bool secondRed = false;    // 04h
    bool secondGreen = false;  // 02h
    bool secondBlue = false;   // 01h
    bool extra = false;        // byte 2 = 01h
};
CMsgBuffer LedPatternPayload(const LedPatternBits& bits);

// One byte with bit 7 cleared: the scanner takes a 7-bit value.
CMsgBuffer VendorCCPayload(Byte value);

}  // namespace commands
