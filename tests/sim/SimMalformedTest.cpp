/*
 * Malformed command blocks sent to the simulated scanner must be refused with sense key 5 and the
 * case's additional sense code, with nothing transferred. Each case runs through one parameterised
 * test. It also checks that the sense is handed out by exactly one REQUEST SENSE and that neither
 * the service page nor a flash range changed. A separate test shows that a host buffer shorter
 * than the block's length is not such an error: the reply is cut to fit and still good.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SimRig.h"

namespace {

using Bytes = std::vector<Byte>;

// How the block's data phase runs. None sends no data at all (through Out with an empty buffer),
// In reads into a buffer of data.size() bytes, and Out sends data.
enum class Phase { None, In, Out };

// One block the scanner must refuse. asc is the additional sense code expected both in the reply
// and at byte 12 of the following REQUEST SENSE data.
struct MalformedCase {
    const char* name;
    Bytes cdb;
    Phase phase;
    Bytes data;  // out: bytes sent; in: its size is the allocation
    Byte asc;
};

class SimMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(SimMalformed, GivesIllegalRequestAndChangesNothing) {
    SimRig rig;
    // The 10-byte READ of data type 0x8C with the length in bytes 6 to 8 (0, 0, 0x80 = 128 bytes).
    // It is read before and after each case to show that the refused block left the service page
    // unchanged.
    const Bytes service = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
    const Bytes before = rig.In(service, 128).data;
    // A flash read whose length bytes 7 and 8 are 0x04, 0x00, so 1024 bytes, which matches the
    // buffer. The "flash read over 1024" case sets them to 0x04, 0x01 (1025) and must be refused.
    const Bytes flashBefore = rig.In({0x2E, 0, 0x10, 0x06, 0, 0, 0, 4, 0, 0}, 1024).data;

    const MalformedCase& c = GetParam();
    SimRig::Reply reply;
    // A case with no data phase still goes through Out, only with an empty buffer, so the block is
    // judged on its bytes alone.
    if (c.phase == Phase::In) {
        reply = rig.In(c.cdb, c.data.size());
    } else if (c.phase == Phase::Out) {
        reply = rig.Out(c.cdb, c.data);
    } else {
        reply = rig.Out(c.cdb, {});
    }
    // transferred must be 0 even for In cases that offer a full-size buffer. A refused block moves
    // no data in either direction.
    EXPECT_FALSE(reply.result.good) << c.name;
    EXPECT_EQ(reply.Key(), 5) << c.name;
    EXPECT_EQ(reply.Asc(), c.asc) << c.name;
    EXPECT_EQ(reply.result.transferred, 0u) << c.name;

    // REQUEST SENSE hands out the same sense once.
    const auto sense = rig.In({0x03, 0, 0, 0, 14, 0}, 14);
    // The low nibble of byte 2 holds the sense key, and byte 12 the additional sense code. An
    // allocation of 14 bytes covers both.
    EXPECT_EQ(sense.data[2] & 0x0F, 5) << c.name;
    EXPECT_EQ(sense.data[12], c.asc) << c.name;
    // A second REQUEST SENSE reads a zero key byte. The sense from the refused block is cleared
    // once it has been handed out.
    EXPECT_EQ(rig.In({0x03, 0, 0, 0, 14, 0}, 14).data[2], 0) << c.name;

    // Comparing after the case against the snapshots taken before it is what proves that nothing
    // changed.
    EXPECT_EQ(rig.In(service, 128).data, before) << c.name;
    EXPECT_EQ(rig.In({0x2E, 0, 0x10, 0x06, 0, 0, 0, 4, 0, 0}, 1024).data, flashBefore) << c.name;
}

// The cases are grouped by expected code. Most carry 0x24 for blocks whose length or fields do not
// fit their operation, such as "service page of 64", which asks 0x40 bytes where the page read
// uses 0x80. 0x1A is used where the sent data or its declared length does not match the page, and
// 0x26 where the sent values themselves are out of range.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SimMalformed,
    ::testing::Values(
        MalformedCase{"unknown operation code", {0x77, 0, 0, 0, 0, 0}, Phase::None, {}, 0x20},
        MalformedCase{
            "unknown 10-byte code", {0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Phase::None, {}, 0x20},
        MalformedCase{"empty block", {}, Phase::None, {}, 0x24},
        MalformedCase{
            "inquiry as 10 bytes", {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0}, Phase::In, Bytes(36), 0x24},
        MalformedCase{"read as 6 bytes", {0x28, 0, 0x8C, 0, 0x80, 0}, Phase::In, Bytes(128), 0x24},
        MalformedCase{"block of 12 bytes",
                      {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0, 0, 0},
                      Phase::In,
                      Bytes(4),
                      0x24},
        MalformedCase{
            "unknown data type", {0x28, 0, 0x77, 0, 0, 0, 0, 0, 8, 0}, Phase::In, Bytes(8), 0x24},
        MalformedCase{
            "unknown vendor sub-code", {0xFF, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}, Phase::None, {}, 0x24},
        MalformedCase{"service page qualifier 2",
                      {0x28, 0, 0x8C, 0, 0, 2, 0, 0, 0x80, 0},
                      Phase::In,
                      Bytes(128),
                      0x24},
        MalformedCase{"service page of 64",
                      {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x40, 0},
                      Phase::In,
                      Bytes(64),
                      0x24},
        MalformedCase{
            "sensor state of 2", {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 2, 0}, Phase::In, Bytes(2), 0x24},
        MalformedCase{"vendor parameter set",
                      {0xFF, 0, 0x43, 0, 0, 1, 0, 0, 2, 0},
                      Phase::In,
                      Bytes(2),
                      0x24},
        MalformedCase{
            "vital product page 80h", {0x12, 1, 0x80, 0, 0x1E, 0}, Phase::In, Bytes(30), 0x24},
        MalformedCase{
            "page code without EVPD", {0x12, 0, 0xF0, 0, 0x1E, 0}, Phase::In, Bytes(30), 0x24},
        MalformedCase{"registration qualifier 3",
                      {0xFF, 0, 0x47, 0, 0, 3, 0, 0, 4, 0},
                      Phase::In,
                      Bytes(4),
                      0x24},
        MalformedCase{"flash read over 1024",
                      {0x2E, 0, 0x10, 0, 0, 0, 0, 4, 1, 0},
                      Phase::In,
                      Bytes(1025),
                      0x24},
        MalformedCase{"flash read across blocks",
                      {0x2E, 0, 0x10, 0, 0xFF, 0, 0, 2, 0, 0},
                      Phase::In,
                      Bytes(512),
                      0x24},
        MalformedCase{"flash read outside",
                      {0x2E, 0, 0x30, 0, 0, 0, 0, 0, 16, 0},
                      Phase::In,
                      Bytes(16),
                      0x24},
        MalformedCase{
            "erase outside flash", {0x2C, 0, 0x30, 0, 0, 0, 0, 0, 0, 0}, Phase::None, {}, 0x24},
        MalformedCase{
            "erase with a length", {0x2C, 0, 0x10, 0, 0, 0, 0, 0, 1, 0}, Phase::None, {}, 0x24},
        MalformedCase{"flash write across blocks",
                      {0x2D, 0, 0x10, 0x05, 0xFF, 0, 0, 2, 0, 0},
                      Phase::Out,
                      Bytes(512),
                      0x24},
        MalformedCase{"memory read wrapping",
                      {0x3B, 0, 0xFF, 0xFF, 0xFF, 0xF0, 0, 1, 0, 0},
                      Phase::In,
                      Bytes(256),
                      0x24},
        MalformedCase{"memory write outside RAM",
                      {0x3C, 0, 0, 0, 0, 0, 0, 0, 4, 0},
                      Phase::Out,
                      Bytes(4),
                      0x24},
        MalformedCase{"memory write past RAM end",
                      {0x3C, 0, 0x20, 0x07, 0xFF, 0xFE, 0, 0, 4, 0},
                      Phase::Out,
                      Bytes(4),
                      0x24},
        MalformedCase{
            "object position 3", {0x31, 3, 0, 0, 0, 0, 0, 0, 0, 0}, Phase::None, {}, 0x24},
        MalformedCase{"error log of 13 bytes",
                      {0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 13, 0},
                      Phase::In,
                      Bytes(13),
                      0x24},
        MalformedCase{"error log without 80 22",
                      {0xFD, 0, 0, 0, 0, 0, 0, 0, 12, 0},
                      Phase::In,
                      Bytes(12),
                      0x24},
        MalformedCase{"component past the end",
                      {0xFF, 0, 0xCF, 0, 0, 4, 0, 0, 0x18, 0},
                      Phase::In,
                      Bytes(24),
                      0x24},
        MalformedCase{"reselect with a length",
                      {0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 1, 0},
                      Phase::Out,
                      Bytes(1),
                      0x24},
        MalformedCase{"service page write of 64",
                      {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x40, 0},
                      Phase::Out,
                      Bytes(64),
                      0x1A},
        MalformedCase{"service page sent short",
                      {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0},
                      Phase::Out,
                      Bytes(100),
                      0x1A},
        MalformedCase{"service page without data",
                      {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0},
                      Phase::None,
                      {},
                      0x1A},
        MalformedCase{"registration write of 8",
                      {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 8, 0},
                      Phase::Out,
                      Bytes(8),
                      0x1A},

        MalformedCase{
            "DFD adjust mode 2", {0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 1, 0}, Phase::Out, Bytes{2}, 0x26},
        MalformedCase{"vendor CCh with bit 7",
                      {0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 1, 0},
                      Phase::Out,
                      Bytes{0x80},
                      0x26},
        MalformedCase{"motor flags out of range",
                      {0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0},
                      Phase::Out,
                      Bytes{0, 1, 4},
                      0x26}));

// The block declares 0x80 = 128 bytes but the host offers only 16. The reply is cut to 16 bytes
// and stays good, unlike the malformed cases, which transfer 0 bytes.
TEST(SimMalformedData, SmallerHostBufferGetsWhatFits) {
    // A host buffer smaller than the block's length: the scanner sends what fits, which the
    // transport reports; the block itself is fine.
    SimRig rig;
    const auto reply = rig.In({0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 16);
    EXPECT_TRUE(reply.result.good);
    EXPECT_EQ(reply.result.transferred, 16u);
}

}  // namespace
