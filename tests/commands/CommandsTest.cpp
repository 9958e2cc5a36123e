/*
 * Checks each builder in commands against the exact command block bytes it must produce, together
 * with its data direction, data length and message type. It also checks the motor, LED and vendor
 * payload builders byte by byte. Multi-byte fields in the blocks are big-endian, and lengths,
 * addresses or counts too large for their field throw std::out_of_range. Both tables run as
 * parameterized gtest suites named after each case.
 */
#include "commands/Commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/CommandCodes.h"

namespace {

using commands::LedPatternBits;

// One expected block: the builder, the exact bytes, and the direction and length of the data phase
// it carries.
struct BlockCase {
    const char* name;
    std::function<CCommandBlock()> build;
    std::vector<Byte> bytes;
    DataDirection direction;
    std::size_t length;
};

constexpr auto kNone = DataDirection::None;
constexpr auto kIn = DataDirection::In;
constexpr auto kOut = DataDirection::Out;

// Every builder against the whole block it must produce, the direction and the data length.
const BlockCase kBlocks[] = {
    {"TestUnitReady", commands::TestUnitReady, {0x00, 0, 0, 0, 0, 0}, kNone, 0},
    {"RequestSense", commands::RequestSense, {0x03, 0, 0, 0, 0x0E, 0}, kIn, 14},
    {"Inquiry36", [] { return commands::Inquiry(36); }, {0x12, 0, 0, 0, 0x24, 0}, kIn, 36},
    {"Inquiry48", [] { return commands::Inquiry(48); }, {0x12, 0, 0, 0, 0x30, 0}, kIn, 48},
    {"InquiryPageF0",
     [] { return commands::InquiryPageF0(); },
     {0x12, 0x01, 0xF0, 0, 0x1E, 0},
     kIn,
     30},
    {"InquiryPageF0Long",
     [] { return commands::InquiryPageF0(0x30); },
     {0x12, 0x01, 0xF0, 0, 0x30, 0},
     kIn,
     48},
    {"ReceiveDiagnosticResults",
     commands::ReceiveDiagnosticResults,
     {0x1C, 0, 0, 0, 0x08, 0},
     kIn,
     8},
    {"ObjectPositionFeed",
     [] { return commands::ObjectPosition(5); },
     {0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0},
     kNone,
     0},
    {"ObjectPositionKeepsLowThreeBits",
     [] { return commands::ObjectPosition(0xFC); },
     {0x31, 0x04, 0, 0, 0, 0, 0, 0, 0, 0},
     kNone,
     0},
    {"ReadMemory",
     [] { return commands::ReadMemory(0x12345678, 0x000400); },
     {0x3B, 0, 0x12, 0x34, 0x56, 0x78, 0x00, 0x04, 0x00, 0},
     kIn,
     1024},
    {"WriteMemory",
     [] { return commands::WriteMemory(0xFFFF0001, 2); },
     {0x3C, 0, 0xFF, 0xFF, 0x00, 0x01, 0, 0, 0x02, 0},
     kOut,
     2},
    {"VendorE9InUse",
     [] { return commands::VendorE9(3, 4); },
     {0xE9, 0, 0, 0, 0x00, 0x03, 0, 0, 0x04, 0},
     kOut,
     4},
    {"VendorFE", commands::VendorFE, {0xFE, 0, 0x80, 0x22, 0, 0, 0, 0, 0, 0}, kNone, 0},
    {"ReadErrorLog16",
     [] { return commands::ReadErrorLog(16); },
     {0xFD, 0, 0x80, 0x22, 0, 0, 0, 0x00, 0xC0, 0},
     kIn,
     192},
    {"ReadErrorLog64",
     [] { return commands::ReadErrorLog(64); },
     {0xFD, 0, 0x80, 0x22, 0, 0, 0, 0x03, 0x00, 0},
     kIn,
     768},
    {"ReadImageChunk",
     [] { return commands::ReadImageChunk(); },
     {0x28, 0, 0x00, 0, 0, 0, 0x10, 0x00, 0x00, 0},
     kIn,
     1048576},
    {"SendShading",
     [] { return commands::SendShading(0x1234); },
     {0x2A, 0, 0x00, 0, 0, 0, 0x00, 0x12, 0x34, 0},
     kOut,
     0x1234},
    {"ReadPageInformation",
     commands::ReadPageInformation,
     {0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 0},
     kIn,
     16},
    {"ReadPendingText", commands::ReadPendingText, {0x28, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, kIn, 8},
    {"ReadStateFlag", commands::ReadStateFlag, {0x28, 0, 0x8B, 0, 0, 0, 0, 0, 0x01, 0}, kIn, 1},
    {"ReadServiceData",
     commands::ReadServiceData,
     {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0},
     kIn,
     128},
    {"WriteServiceData",
     commands::WriteServiceData,
     {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0},
     kOut,
     128},
    {"ReadServiceUserData",
     commands::ReadServiceUserData,
     {0x28, 0, 0x8C, 0, 0, 0x01, 0, 0, 0x80, 0},
     kIn,
     128},
    {"WriteServiceUserData",
     commands::WriteServiceUserData,
     {0x2A, 0, 0x8C, 0, 0, 0x01, 0, 0, 0x80, 0},
     kOut,
     128},
    {"ReadScannerInformation",
     commands::ReadScannerInformation,
     {0x28, 0, 0x99, 0, 0, 0, 0, 0, 0x10, 0},
     kIn,
     16},
    {"ReadScanStateFlag",
     commands::ReadScanStateFlag,
     {0x28, 0, 0xA1, 0, 0, 0, 0, 0, 0x01, 0},
     kIn,
     1},
    {"VendorReadGeneric",
     [] { return commands::VendorRead(0x4D, 0x123456, 2); },
     {0xFF, 0, 0x4D, 0x12, 0x34, 0x56, 0, 0, 0x02, 0},
     kIn,
     2},
    {"VendorWriteGeneric",
     [] { return commands::VendorWrite(0xDC, 0, 1); },
     {0xFF, 0, 0xDC, 0, 0, 0, 0, 0, 0x01, 0},
     kOut,
     1},
    {"ReadLightAdjMode",
     commands::ReadLightAdjMode,
     {0xFF, 0, 0x1E, 0, 0, 0, 0, 0, 0xB0, 0},
     kIn,
     176},
    {"SendLightAdjMode",
     commands::SendLightAdjMode,
     {0xFF, 0, 0x1F, 0, 0, 0, 0, 0, 0xB0, 0},
     kOut,
     176},
    {"ReadDoubleFeedValues",
     commands::ReadDoubleFeedValues,
     {0xFF, 0, 0x20, 0, 0, 0, 0, 0, 0x40, 0},
     kIn,
     64},
    {"WriteDoubleFeedValues",
     commands::WriteDoubleFeedValues,
     {0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0},
     kOut,
     64},
    {"ReadAnalogReadings",
     commands::ReadAnalogReadings,
     {0xFF, 0, 0x29, 0, 0, 0, 0, 0, 0x80, 0},
     kIn,
     128},
    {"ReadScaleRate", commands::ReadScaleRate, {0xFF, 0, 0x43, 0, 0, 0, 0, 0, 0x02, 0}, kIn, 2},
    {"WriteScaleRate", commands::WriteScaleRate, {0xFF, 0, 0x44, 0, 0, 0, 0, 0, 0x02, 0}, kOut, 2},
    {"ReadRegistrationThreePositions",
     [] { return commands::ReadRegistration(512, 36); },
     {0xFF, 0, 0x47, 0, 0x02, 0x00, 0, 0, 0x24, 0},
     kIn,
     36},
    {"WriteRegistrationImprinter",
     [] { return commands::WriteRegistration(1, 4); },
     {0xFF, 0, 0x48, 0, 0x00, 0x01, 0, 0, 0x04, 0},
     kOut,
     4},
    {"WriteFeedSensorReference",
     commands::WriteFeedSensorReference,
     {0xFF, 0, 0x4E, 0, 0, 0, 0, 0, 0x02, 0},
     kOut,
     2},
    {"MainMotor", commands::MainMotor, {0xFF, 0, 0x50, 0, 0, 0, 0, 0, 0x03, 0}, kOut, 3},
    // Two bytes would hold the bits in use, but the block asks for all four.
    {"ReadSensorState", commands::ReadSensorState, {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 0x04, 0}, kIn, 4},
    {"LedPattern", commands::LedPattern, {0xFF, 0, 0x53, 0, 0, 0, 0, 0, 0x05, 0}, kOut, 5},
    {"ReadStatus", commands::ReadStatus, {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0}, kIn, 16},
    {"PickMotor", commands::PickMotor, {0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 0x03, 0}, kOut, 3},
    {"FlatBedMotor", commands::FlatBedMotor, {0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 0x03, 0}, kOut, 3},
    {"WriteDfdLightValue",
     commands::WriteDfdLightValue,
     {0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 0x01, 0},
     kOut,
     1},
    {"Boot", commands::Boot, {0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
    {"ChangeBootMode", commands::ChangeBootMode, {0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
    {"Reselect", commands::Reselect, {0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
    {"SetDoubleFeedAdjustMode",
     commands::SetDoubleFeedAdjustMode,
     {0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 0x01, 0},
     kOut,
     1},
    {"WriteVendorCC", commands::WriteVendorCC, {0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 0x01, 0}, kOut, 1},
    {"ReadComponentVersion",
     [] { return commands::ReadComponentVersion(0x0102); },
     {0xFF, 0, 0xCF, 0, 0x01, 0x02, 0, 0, 0x18, 0},
     kIn,
     24},
    {"ReadImprinterState",
     commands::ReadImprinterState,
     {0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 0x0A, 0},
     kIn,
     10},
    {"InitializeFirst", commands::InitializeFirst, {0xFF, 0, 0xFC, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
    {"InitializeSecond",
     commands::InitializeSecond,
     {0xFF, 0, 0xFD, 0, 0, 0, 0, 0, 0, 0},
     kNone,
     0},
};

class CommandBlockTest : public testing::TestWithParam<BlockCase> {};

// The 6-byte blocks carry their length in byte 4 (RequestSense 0x0E = 14), and the 10-byte blocks
// carry it in bytes 6 to 8. For example, ReadErrorLog(16) asks for 0x00C0 = 192 bytes, 12 per
// record, and 64 records give 0x0300 = 768. Byte 2 of the 0x28 and 0x2A blocks selects the data
// type. For the 0xFF blocks, byte 2 is the sub code and bytes 3 to 5 its parameter. ObjectPosition
// keeps only the low three bits, so 0xFC becomes 4.
TEST_P(CommandBlockTest, BuildsTheWholeBlockWithItsDataPhase) {
    const BlockCase& c = GetParam();
    const CCommandBlock cdb = c.build();
    EXPECT_EQ(cdb.Vector(), c.bytes);
    EXPECT_EQ(cdb.Direction(), c.direction);
    EXPECT_EQ(cdb.DataLength(), c.length);
    // Every block is built as a plain buffer message.
    EXPECT_EQ(cdb.Type(), CMessage::kBuffer);
}

// gtest names each instance after the case name, so names must stay unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vocabulary, CommandBlockTest, testing::ValuesIn(kBlocks),
                         [](const testing::TestParamInfo<BlockCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CommandBlocks, ReadBlockCarriesTheFullChunkLengthInTwentyFourBits) {
    const CCDB_Read read(commands::datatype::kImage, 1048576);
    // 1048576 is 0x100000, so the 24-bit field in bytes 6 to 8 reads 10 00 00.
    EXPECT_EQ(read.GetByte(6), 0x10);
    EXPECT_EQ(read.GetByte(7), 0x00);
    EXPECT_EQ(read.GetByte(8), 0x00);
    EXPECT_EQ(read.TransferLength(), 1048576u);
}

TEST(CommandBlocks, ValuesThatDoNotFitTheirFieldAreRefused) {
    // 0x1000000 is the first value that needs more than 24 bits, and kMaxErrorLogRecords is the
    // largest record count accepted.
    EXPECT_THROW(CCDB_Read(commands::datatype::kImage, 0x1000000), std::out_of_range);
    EXPECT_THROW(CCDB_Send(commands::datatype::kImage, 0x1000000), std::out_of_range);
    EXPECT_THROW(commands::VendorRead(0x20, 0x1000000, 1), std::out_of_range);
    EXPECT_THROW(commands::VendorWrite(0x20, 0, 0x1000000), std::out_of_range);
    EXPECT_THROW(commands::ReadMemory(0, 0x1000000), std::out_of_range);
    EXPECT_THROW(commands::VendorE9(3, 0x1000000), std::out_of_range);
    EXPECT_THROW(commands::ReadErrorLog(commands::kMaxErrorLogRecords + 1), std::out_of_range);
    EXPECT_NO_THROW(commands::ReadErrorLog(commands::kMaxErrorLogRecords));
    // A block with no data phase may not carry a data length.
    EXPECT_THROW(CCommandBlock({0x00, 0, 0, 0, 0, 0}, DataDirection::None, 4),
                 std::invalid_argument);
}

TEST(CommandBlocks, AGenericVendorBlockWithoutLengthHasNoDataPhase) {
    // A zero length makes the generic vendor read a block with no data phase, and it keeps its sub
    // code.
    const CCDB_Vendor cdb = commands::VendorRead(0xDB, 0, 0);
    EXPECT_EQ(cdb.Direction(), DataDirection::None);
    EXPECT_EQ(cdb.SubCode(), 0xDB);
}

// One payload builder and the exact bytes it must return.
struct PayloadCase {
    const char* name;
    std::function<CMsgBuffer()> build;
    std::vector<Byte> bytes;
};

// MotorRunPayload puts its 16-bit value big-endian in the first two bytes (200 = 00 C8) and its
// two flags in bits 1 and 0 of the third. In the first LED byte the first-named lamps use the high
// nibble and the second-named ones the low nibble: red is 0x40 and 0x04, and second green is 0x02.
// With all seven flags set, byte 2 also becomes 0x01. VendorCCPayload clears bit 7, so 0xFF
// becomes 0x7F.
const PayloadCase kPayloads[] = {
    {"MotorRunBothBits",
     [] { return commands::MotorRunPayload(200, true, true); },
     {0x00, 0xC8, 0x03}},
    {"MotorRunBitAOnly",
     [] { return commands::MotorRunPayload(0x1234, true, false); },
     {0x12, 0x34, 0x02}},
    {"MotorRunBitBOnly",
     [] { return commands::MotorRunPayload(200, false, true); },
     {0x00, 0xC8, 0x01}},
    {"MotorStop", commands::MotorStopPayload, {0, 0, 0}},
    {"FlatBedBitA",
     [] { return commands::FlatBedMotorRunPayload(true, false); },
     {0x00, 0x01, 0x02}},
    {"FlatBedBitB",
     [] { return commands::FlatBedMotorRunPayload(false, true); },
     {0x00, 0x01, 0x01}},
    {"LedRedBothSides",
     [] {
         LedPatternBits bits;
         bits.firstRed = bits.secondRed = true;
         return commands::LedPatternPayload(bits);
     },
     {0x44, 0, 0, 0, 0}},
    {"LedAllColoursAndExtra",
     [] {
         return commands::LedPatternPayload({true, true, true, true, true, true, true});
     },
     {0x77, 0, 0x01, 0, 0}},
    {"LedSecondGreenOnly",
     [] {
         LedPatternBits bits;
         bits.secondGreen = true;
         return commands::LedPatternPayload(bits);
     },
     {0x02, 0, 0, 0, 0}},
    {"LedOff", [] { return commands::LedPatternPayload({}); }, {0, 0, 0, 0, 0}},
    {"VendorCCClearsBitSeven", [] { return commands::VendorCCPayload(0xFF); }, {0x7F}},
};

class PayloadTest : public testing::TestWithParam<PayloadCase> {};

// Compares the whole payload, so extra or missing trailing bytes also fail.
TEST_P(PayloadTest, BuildsTheWholePayload) {
    EXPECT_EQ(GetParam().build().Vector(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Mechanism, PayloadTest, testing::ValuesIn(kPayloads),
                         [](const testing::TestParamInfo<PayloadCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
