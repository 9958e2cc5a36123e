/*
 * Builds each command block the scanner takes, fixing its bytes together with the data direction
 * and length it announces, plus the data-out payloads some mechanism commands send. The two memory
 * blocks share one range-checking helper. READ/SEND blocks come from CCDB_Read and CCDB_Send,
 * given a data type, a length and sometimes a qualifier. Vendor control blocks go through
 * VendorRead, VendorWrite and VendorCommand, which differ only in direction. Builders keep no
 * state, so each call gives an independent block, and a range check throws std::out_of_range
 * before any block is made.
 */
#include "commands/Commands.h"

#include <stdexcept>
#include <string>

#include "commands/CommandCodes.h"

namespace commands {

namespace {

// These fixed lengths are each the length announced to the transport; for the 6-byte blocks the
// same constant is also written into the block, so the two agree.
constexpr std::uint32_t kRequestSenseLength = 14;
constexpr std::uint32_t kDiagnosticResultLength = 8;
constexpr std::uint32_t kPendingTextSize = 8;
constexpr std::uint32_t kFlagSize = 1;
constexpr std::uint32_t kScannerInformationSize = 16;
constexpr std::uint32_t kAnalogReadingsSize = 128;
constexpr std::uint32_t kScaleRateSize = 2;
constexpr std::uint32_t kFeedSensorReferenceSize = 2;
constexpr std::uint32_t kMotorPayloadSize = 3;
// The sensor state is 32 bits; the block asks for all four bytes.
constexpr std::uint32_t kSensorStateSize = 4;
constexpr std::uint32_t kLedPatternSize = 5;
constexpr std::uint32_t kStatusSize = 16;
constexpr std::uint32_t kOneByte = 1;
constexpr std::uint32_t kImprinterStateSize = 10;
constexpr std::uint32_t kDfdLightValueParameter = 0x51;
// FDh and FEh carry these two bytes after the operation code.
constexpr Byte kVendorMarkerHigh = 0x80;
constexpr Byte kVendorMarkerLow = 0x22;

// Shared by ReadMemory and WriteMemory: the address goes into four bytes from offset 2, the length
// into three bytes from offset 6, and the same length becomes the announced data length. A length
// above CCommandBlock::kMax24 does not fit three bytes, so it throws rather than sending a cut
// value.
CCommandBlock Memory(Byte opcode, std::uint32_t address, std::uint32_t length,
                     DataDirection direction) {
    if (length > CCommandBlock::kMax24) {
        throw std::out_of_range("memory transfer of " + std::to_string(length) +
                                " bytes does not fit one command");
    }
    CCommandBlock cdb({opcode, 0, 0, 0, 0, 0, 0, 0, 0, 0}, direction, length);
    cdb.Set32(2, address);
    cdb.Set24(6, length);
    return cdb;
}

}  // namespace

CCommandBlock TestUnitReady() {
    // No data phase, so the announced length is zero.
    return CCommandBlock({opcode::kTestUnitReady, 0, 0, 0, 0, 0}, DataDirection::None, 0);
}

CCommandBlock RequestSense() {
    CCommandBlock cdb({opcode::kRequestSense, 0, 0, 0, 0, 0}, DataDirection::In,
                      kRequestSenseLength);
    // The length appears twice: as the announced data length and, through SetLength6, inside the
    // block. Both use the same constant, so the transport expects exactly the count the scanner is
    // asked for.
    cdb.SetLength6(kRequestSenseLength);
    return cdb;
}

// The Byte parameter caps the request at 255 bytes by its type, so no range check is needed.
CCommandBlock Inquiry(Byte length) {
    CCommandBlock cdb({opcode::kInquiry, 0, 0, 0, 0, 0}, DataDirection::In, length);
    cdb.SetLength6(length);
    return cdb;
}

CCommandBlock InquiryPageF0(Byte length) {
    // Byte 1 bit 0 asks for a vital product data page, byte 2 names it.
    CCommandBlock cdb({opcode::kInquiry, 0x01, 0xF0, 0, 0, 0}, DataDirection::In, length);
    cdb.SetLength6(length);
    return cdb;
}

CCommandBlock ReceiveDiagnosticResults() {
    CCommandBlock cdb({opcode::kReceiveDiagnosticResults, 0, 0, 0, 0, 0}, DataDirection::In,
                      kDiagnosticResultLength);
    cdb.SetLength6(kDiagnosticResultLength);
    return cdb;
}

// Only the low three bits reach the block: a function of 0x0C is sent as 4.
CCommandBlock ObjectPosition(Byte function) {
    return CCommandBlock(
        {opcode::kObjectPosition, static_cast<Byte>(function & 0x07), 0, 0, 0, 0, 0, 0, 0, 0},
        DataDirection::None, 0);
}

CCommandBlock ReadMemory(std::uint32_t address, std::uint32_t length) {
    return Memory(opcode::kReadMemory, address, length, DataDirection::In);
}

CCommandBlock WriteMemory(std::uint32_t address, std::uint32_t length) {
    return Memory(opcode::kWriteMemory, address, length, DataDirection::Out);
}

CCommandBlock VendorE9(std::uint16_t selector, std::uint32_t length) {
    // The length goes into a three-byte field from offset 6, so anything above kMax24 throws
    // instead of wrapping.
    if (length > CCommandBlock::kMax24) {
        throw std::out_of_range("E9h transfer of " + std::to_string(length) +
                                " bytes does not fit one command");
    }
    // A zero length means the block has no data phase; any other length is sent out.
    CCommandBlock cdb({opcode::kVendorE9, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                      length == 0 ? DataDirection::None : DataDirection::Out, length);
    cdb.Set16(4, selector);
    cdb.Set24(6, length);
    return cdb;
}

CCommandBlock VendorFE() {
    return CCommandBlock(
        {opcode::kVendorFE, 0, kVendorMarkerHigh, kVendorMarkerLow, 0, 0, 0, 0, 0, 0},
        DataDirection::None, 0);
}

CCommandBlock ReadErrorLog(std::uint16_t records) {
    // kMaxErrorLogRecords is 0xFFFF / 12 = 5461. That many records need 65532 bytes, which fits
    // the 16-bit field, while 5462 records would need 65544 and wrap.
    if (records > kMaxErrorLogRecords) {
        throw std::out_of_range(std::to_string(records) +
                                " error log records do not fit the 16-bit length field");
    }
    // records is at most 5461 here, so the product stays in range and the 16-bit cast below loses
    // nothing.
    const std::uint32_t length = records * kErrorLogRecordSize;
    // Zero records give a block with no data phase rather than a zero-length read.
    CCommandBlock cdb(
        {opcode::kReadErrorLog, 0, kVendorMarkerHigh, kVendorMarkerLow, 0, 0, 0, 0, 0, 0},
        length == 0 ? DataDirection::None : DataDirection::In, length);
    cdb.Set16(7, static_cast<std::uint16_t>(length));
    return cdb;
}

// Image reads and shading sends use the same data type and differ only in direction.
CCDB_Read ReadImageChunk(std::uint32_t length) {
    return CCDB_Read(datatype::kImage, length);
}
CCDB_Send SendShading(std::uint32_t length) {
    return CCDB_Send(datatype::kImage, length);
}
CCDB_Read ReadPageInformation() {
    return CCDB_Read(datatype::kPageInformation, kPageInformationSize);
}
CCDB_Read ReadPendingText() {
    return CCDB_Read(datatype::kPendingText, kPendingTextSize);
}
CCDB_Read ReadStateFlag() {
    return CCDB_Read(datatype::kStateFlag, kFlagSize);
}
// The two service pages share data type and size; only the qualifier passed third tells the normal
// page from the user page.
CCDB_Read ReadServiceData() {
    return CCDB_Read(datatype::kServiceData, kServicePageSize, datatype::kServiceDataQualifier);
}
CCDB_Send WriteServiceData() {
    return CCDB_Send(datatype::kServiceData, kServicePageSize, datatype::kServiceDataQualifier);
}
CCDB_Read ReadServiceUserData() {
    return CCDB_Read(datatype::kServiceData, kServicePageSize, datatype::kServiceUserDataQualifier);
}
CCDB_Send WriteServiceUserData() {
    return CCDB_Send(datatype::kServiceData, kServicePageSize, datatype::kServiceUserDataQualifier);
}
CCDB_Read ReadScannerInformation() {
    return CCDB_Read(datatype::kScannerInformation, kScannerInformationSize);
}
CCDB_Read ReadScanStateFlag() {
    return CCDB_Read(datatype::kScanStateFlag, kFlagSize);
}

// Direction In: the length is what the scanner sends back.
CCDB_Vendor VendorRead(Byte subCode, std::uint32_t parameter, std::uint32_t length) {
    return CCDB_Vendor(subCode, parameter, length, DataDirection::In);
}
CCDB_Vendor VendorWrite(Byte subCode, std::uint32_t parameter, std::uint32_t length) {
    return CCDB_Vendor(subCode, parameter, length, DataDirection::Out);
}
// Parameter and length are both zero, and no data phase is announced.
CCDB_Vendor VendorCommand(Byte subCode) {
    return CCDB_Vendor(subCode, 0, 0, DataDirection::None);
}

CCDB_Vendor ReadLightAdjMode() {
    return VendorRead(vendor::kReadLightAdjMode, 0, kLightAdjModeSize);
}
CCDB_Vendor SendLightAdjMode() {
    return VendorWrite(vendor::kSendLightAdjMode, 0, kLightAdjModeSize);
}
CCDB_Vendor ReadDoubleFeedValues() {
    return VendorRead(vendor::kReadDoubleFeedValues, 0, kDoubleFeedValuesSize);
}
CCDB_Vendor WriteDoubleFeedValues() {
    return VendorWrite(vendor::kWriteDoubleFeedValues, 0, kDoubleFeedValuesSize);
}
CCDB_Vendor ReadAnalogReadings() {
    return VendorRead(vendor::kAnalogReadings, 0, kAnalogReadingsSize);
}
CCDB_Vendor ReadScaleRate() {
    return VendorRead(vendor::kReadScaleRate, 0, kScaleRateSize);
}
CCDB_Vendor WriteScaleRate() {
    return VendorWrite(vendor::kWriteScaleRate, 0, kScaleRateSize);
}
// The qualifier travels as the parameter and the length is passed as given, with no range check
// here.
CCDB_Vendor ReadRegistration(std::uint16_t qualifier, std::uint32_t length) {
    return VendorRead(vendor::kReadRegistration, qualifier, length);
}
CCDB_Vendor WriteRegistration(std::uint16_t qualifier, std::uint32_t length) {
    return VendorWrite(vendor::kWriteRegistration, qualifier, length);
}
CCDB_Vendor WriteFeedSensorReference() {
    return VendorWrite(vendor::kWriteFeedSensorReference, 0, kFeedSensorReferenceSize);
}
CCDB_Vendor MainMotor() {
    return VendorWrite(vendor::kMainMotor, 0, kMotorPayloadSize);
}
CCDB_Vendor ReadSensorState() {
    return VendorRead(vendor::kSensorState, 0, kSensorStateSize);
}
CCDB_Vendor LedPattern() {
    return VendorWrite(vendor::kLedPattern, 0, kLedPatternSize);
}
CCDB_Vendor ReadStatus() {
    return VendorRead(vendor::kStatus, 0, kStatusSize);
}
CCDB_Vendor PickMotor() {
    return VendorWrite(vendor::kPickMotor, 0, kMotorPayloadSize);
}
CCDB_Vendor FlatBedMotor() {
    return VendorWrite(vendor::kFlatBedMotor, 0, kMotorPayloadSize);
}
// The parameter is the fixed kDfdLightValueParameter and the payload is one byte.
CCDB_Vendor WriteDfdLightValue() {
    return VendorWrite(vendor::kDfdLightValue, kDfdLightValueParameter, kOneByte);
}
CCDB_Vendor Boot() {
    return VendorCommand(vendor::kBoot);
}
CCDB_Vendor ChangeBootMode() {
    return VendorCommand(vendor::kChangeBootMode);
}
CCDB_Vendor Reselect() {
    return VendorCommand(vendor::kReselect);
}
CCDB_Vendor SetDoubleFeedAdjustMode() {
    return VendorWrite(vendor::kDoubleFeedAdjustMode, 0, kOneByte);
}
CCDB_Vendor WriteVendorCC() {
    return VendorWrite(vendor::kVendorCC, 0, kOneByte);
}
// The index travels as the parameter; the answer length is always kComponentVersionSize.
CCDB_Vendor ReadComponentVersion(std::uint16_t index) {
    return VendorRead(vendor::kComponentVersion, index, kComponentVersionSize);
}
CCDB_Vendor ReadImprinterState() {
    return VendorRead(vendor::kImprinterState, 0, kImprinterStateSize);
}
CCDB_Vendor InitializeFirst() {
    return VendorCommand(vendor::kInitializeFirst);
}
CCDB_Vendor InitializeSecond() {
    return VendorCommand(vendor::kInitializeSecond);
}

// Set16 puts the speed in bytes 0..1 and byte 2 holds the two control bits: bitA alone gives 02h,
// both bits give 03h.
CMsgBuffer MotorRunPayload(std::uint16_t speed, bool controlBitA, bool controlBitB) {
    CCDB payload(kMotorPayloadSize);
    payload.Set16(0, speed);
    payload.SetByte(2, static_cast<Byte>((controlBitA ? 0x02 : 0) | (controlBitB ? 0x01 : 0)));
    return payload;
}

CMsgBuffer FlatBedMotorRunPayload(bool controlBitA, bool controlBitB) {
    CCDB payload(kMotorPayloadSize);
    // The flat-bed payload always carries 1 in the speed field; only the control bits vary.
    payload.Set16(0, 1);
    payload.SetByte(2, static_cast<Byte>((controlBitB ? 0x01 : 0) | (controlBitA ? 0x02 : 0)));
    return payload;
}

CMsgBuffer MotorStopPayload() {
    // A fresh buffer of kMotorPayloadSize bytes with nothing written into it.
    return CMsgBuffer(kMotorPayloadSize);
}

CMsgBuffer LedPatternPayload(const LedPatternBits& bits) {
    CMsgBuffer payload(kLedPatternSize);
    // Each colour sets one bit of byte 0: firstRed with secondBlue gives 40h | 01h = 41h. Bytes 1,
    // 3 and 4 are not written.
    payload[0] = static_cast<Byte>((bits.firstRed ? 0x40 : 0) | (bits.firstGreen ? 0x20 : 0) |
                                   (bits.firstBlue ? 0x10 : 0) | (bits.secondRed ? 0x04 : 0) |
                                   (bits.secondGreen ? 0x02 : 0) | (bits.secondBlue ? 0x01 : 0));
    payload[2] = bits.extra ? 0x01 : 0x00;
    return payload;
}

CMsgBuffer VendorCCPayload(Byte value) {
    CMsgBuffer payload(kOneByte);
    // The mask clears bit 7: 0xC5 is sent as 0x45.
    payload[0] = static_cast<Byte>(value & 0x7F);
    return payload;
}

}  // namespace commands
