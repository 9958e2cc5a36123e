/*
 * Drives a simulated scanner through SimRig with raw command blocks and checks what it answers.
 * Two parameterised suites cover the command vocabulary: data-in commands are sent with an
 * allocation length and the transferred byte count is compared, and data-out and no-data commands
 * must end with good status. The remaining tests read fields of the identity, error-log,
 * pending-text, DFD, service and status replies at fixed byte offsets. Each test builds its own
 * SimRig, sometimes from a JSON configuration string. State such as written registration values or
 * drained texts therefore lasts only within one test, and later reads in a test see what earlier
 * commands changed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "SimRig.h"
#include "sim/SimReply.h"

namespace {

using Bytes = std::vector<Byte>;

// Short names for SimReply's readers, taking the value that starts at byte offset o of the reply
// data.
std::uint32_t Be32(const Bytes& d, std::size_t o) {
    return SimReply::Get32(d, o);
}
std::uint32_t Be16(const Bytes& d, std::size_t o) {
    return SimReply::Get16(d, o);
}

// Every data-in command of the vocabulary answers good with the length it must have.
struct InCase {
    // Label printed with any failure, so a failing case can be told apart among the instantiated
    // values.
    const char* name;
    // The command block as sent; in the ten-byte blocks the transfer length sits in bytes 6 to 8,
    // as the cases show (for example 0x80 for 128 and 4,0 for 1024).
    Bytes cdb;
    // Buffer size handed to rig.In; it can exceed what the command returns, as in the 96-byte
    // inquiry.
    std::size_t allocation;
    // Bytes the simulator must report as transferred, which is the lesser of what was asked and
    // what the reply holds.
    std::size_t expected;
};

class SimDataInLengths : public ::testing::TestWithParam<InCase> {};

TEST_P(SimDataInLengths, AnswersGoodWithTheRightLength) {
    SimRig rig;
    const InCase& c = GetParam();
    // The sense key and ASC are printed only when the answer is not good, to show why a command
    // was refused.
    const auto reply = rig.In(c.cdb, c.allocation);
    ASSERT_TRUE(reply.result.good)
        << c.name << " key " << int(reply.Key()) << " asc " << int(reply.Asc());
    // A reply shorter than the allocation is still good; only the transferred count reveals the
    // shortfall.
    EXPECT_EQ(reply.result.transferred, c.expected) << c.name;
}

// Ten-byte blocks carry the data type code in byte 2 and qualifiers in bytes 4 and 5, for example
// 0x02 in byte 4 for the 36-byte registration layout and 1 in byte 5 for the imprinter or user
// variant.
INSTANTIATE_TEST_SUITE_P(
    Vocabulary, SimDataInLengths,
    ::testing::Values(InCase{"request sense", {0x03, 0, 0, 0, 14, 0}, 14, 14},
                      InCase{"inquiry 36", {0x12, 0, 0, 0, 36, 0}, 36, 36},
                      InCase{"inquiry 48", {0x12, 0, 0, 0, 48, 0}, 48, 48},
                      InCase{"inquiry 96 gets the 48 there are", {0x12, 0, 0, 0, 96, 0}, 96, 48},
                      InCase{"capabilities 30", {0x12, 1, 0xF0, 0, 0x1E, 0}, 30, 30},
                      InCase{"capabilities 48", {0x12, 1, 0xF0, 0, 0x30, 0}, 48, 48},
                      InCase{"diagnostic result", {0x1C, 0, 0, 0, 8, 0}, 8, 8},
                      InCase{"pending text", {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}, 8, 8},
                      InCase{"state flag", {0x28, 0, 0x8B, 0, 0, 0, 0, 0, 1, 0}, 1, 1},
                      InCase{"service data", {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 128, 128},
                      InCase{
                          "service user data", {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, 128, 128},
                      InCase{"information", {0x28, 0, 0x99, 0, 0, 0, 0, 0, 16, 0}, 16, 16},
                      InCase{"paper ejected flag", {0x28, 0, 0xA1, 0, 0, 0, 0, 0, 1, 0}, 1, 1},
                      InCase{"read flash", {0x2E, 0, 0x10, 0, 0, 0, 0, 4, 0, 0}, 1024, 1024},
                      InCase{"read memory", {0x3B, 0, 0x20, 0, 0, 0, 0, 1, 0, 0}, 256, 256},
                      InCase{"vendor C5h", {0xC5, 0, 0, 0, 8, 0}, 8, 8},
                      InCase{"error log of 16", {0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 0xC0, 0}, 192, 192},
                      InCase{"DFD values", {0xFF, 0, 0x20, 0, 0, 0, 0, 0, 0x40, 0}, 64, 64},
                      InCase{"analog readings", {0xFF, 0, 0x29, 0, 0, 0, 0, 0, 0x80, 0}, 128, 128},
                      InCase{"scale rate", {0xFF, 0, 0x43, 0, 0, 0, 0, 0, 2, 0}, 2, 2},
                      InCase{"registration 4", {0xFF, 0, 0x47, 0, 0, 0, 0, 0, 4, 0}, 4, 4},
                      InCase{"registration 6", {0xFF, 0, 0x47, 0, 0, 0, 0, 0, 6, 0}, 6, 6},
                      InCase{"registration 36", {0xFF, 0, 0x47, 0, 0x02, 0, 0, 0, 36, 0}, 36, 36},
                      InCase{"imprinter registration", {0xFF, 0, 0x47, 0, 0, 1, 0, 0, 4, 0}, 4, 4},
                      InCase{"feed reference", {0xFF, 0, 0x4D, 0, 0, 0, 0, 0, 2, 0}, 2, 2},
                      InCase{"feed sensor", {0xFF, 0, 0x4F, 0, 0, 0, 0, 0, 2, 0}, 2, 2},
                      InCase{"sensor state", {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0}, 4, 4},
                      InCase{"status", {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0}, 16, 16},
                      InCase{"component 0", {0xFF, 0, 0xCF, 0, 0, 0, 0, 0, 0x18, 0}, 24, 24},
                      InCase{"imprinter state", {0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 10, 0}, 10, 10},
                      InCase{"vendor byte", {0xFF, 0, 0xDB, 0, 0, 0, 0, 0, 1, 0}, 1, 1}));

// Every data-out and no-data command of the vocabulary is accepted with its lengths.
struct OutCase {
    const char* name;
    // Opcode 0x2D is kept out of the no-data branch in AnswersGood, so the flash write always goes
    // through the data-out path.
    Bytes cdb;
    // Empty for commands that move no data; otherwise its size matches the transfer length encoded
    // in the block.
    Bytes data;
};

class SimDataOutAccepted : public ::testing::TestWithParam<OutCase> {};

TEST_P(SimDataOutAccepted, AnswersGood) {
    SimRig rig;
    const OutCase& c = GetParam();
    // Only a case with no data, a zero transfer length and any opcode other than 0x2D takes the
    // first branch, and that branch sends no bytes. All other cases send their own data.
    const auto reply = c.data.empty() && SimReply::TransferLength(c.cdb) == 0 && c.cdb[0] != 0x2D
                           ? rig.Out(c.cdb, {})
                           : rig.Out(c.cdb, c.data);
    EXPECT_TRUE(reply.result.good)
        << c.name << " key " << int(reply.Key()) << " asc " << int(reply.Asc());
}

INSTANTIATE_TEST_SUITE_P(
    Vocabulary, SimDataOutAccepted,
    ::testing::Values(
        OutCase{"test unit ready", {0, 0, 0, 0, 0, 0}, {}},
        OutCase{"service data", {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, Bytes(128, 0)},
        OutCase{"shading", {0x2A, 0, 0x00, 0, 0, 0, 0, 0x10, 0, 0}, Bytes(4096, 0x80)},
        OutCase{"erase block 1", {0x2C, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}, {}},
        OutCase{"write flash", {0x2D, 0, 0x10, 0, 0, 0, 0, 4, 0, 0}, Bytes(1024, 0x5A)},
        OutCase{"object position feed-less home", {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        OutCase{"write memory", {0x3C, 0, 0x20, 0, 0, 0x10, 0, 0, 4, 0}, {1, 2, 3, 4}},
        OutCase{"vendor C2h", {0xC2, 0, 0, 0, 0, 0}, {}},
        OutCase{"vendor E9h", {0xE9, 0, 0, 0, 0, 3, 0, 0, 4, 0}, Bytes(4, 0)},
        OutCase{"vendor FEh", {0xFE, 0, 0x80, 0x22, 0, 0, 0, 0, 0, 0}, {}},
        OutCase{"DFD values", {0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, Bytes(64, 0)},
        OutCase{"scale rate", {0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x80, 0x00}},
        OutCase{"registration 36", {0xFF, 0, 0x48, 0, 0x02, 0, 0, 0, 36, 0}, Bytes(36, 0)},
        OutCase{"feed reference", {0xFF, 0, 0x4E, 0, 0, 0, 0, 0, 2, 0}, {0, 54}},
        OutCase{"main motor", {0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, {0, 200, 3}},
        OutCase{"LEDs", {0xFF, 0, 0x53, 0, 0, 0, 0, 0, 5, 0}, {0x44, 0, 1, 0, 0}},
        OutCase{"pick motor", {0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 3, 0}, {0, 200, 1}},
        OutCase{"flat-bed motor", {0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 3, 0}, {0, 1, 3}},
        OutCase{"DFD light value", {0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0}, {93}},
        OutCase{"DFD adjust mode", {0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 1, 0}, {1}},
        OutCase{"vendor CCh", {0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 1, 0}, {0x7F}},
        OutCase{"vendor DCh", {0xFF, 0, 0xDC, 0, 0, 0, 0, 0, 1, 0}, {9}},
        OutCase{"initialize FCh", {0xFF, 0, 0xFC, 0, 0, 0, 0, 0, 0, 0}, {}},
        OutCase{"initialize FDh", {0xFF, 0, 0xFD, 0, 0, 0, 0, 0, 0, 0}, {}}));

TEST(SimIdentity, StandardInquiryNamesTheScanner) {
    SimRig rig;
    const auto reply = rig.In({0x12, 0, 0, 0, 36, 0}, 36);
    ASSERT_TRUE(reply.result.good);
    // The first inquiry byte is the peripheral device type; 0x06 is the standard code for a
    // scanner.
    EXPECT_EQ(reply.data[0], 0x06);
    // Bytes 8 to 35 of a standard inquiry reply hold the vendor, product and revision fields,
    // space-padded to their fixed widths.
    EXPECT_EQ(TextOf(reply.data, 8, 28), "NORVEL  HXD-118         1.20");
}

TEST(SimIdentity, CapabilitiesPageFollowsTheSensorLayout) {
    // Types 0 and 1 carry 5616 raw pixels per side at 600 dpi, types 2 and 3 three segments
    // of 1728.
    for (auto [type, width] :
         {std::pair{0, 5616u}, std::pair{1, 5616u}, std::pair{2, 5184u}, std::pair{3, 5184u}}) {
        SimRig rig("{\"sensorType\": " + std::to_string(type) + "}");
        // Byte 1 set to 1 asks for a vital product page, and byte 2 selects page 0xF0. The reply's
        // byte 1 echoes that page code.
        const auto page = rig.In({0x12, 1, 0xF0, 0, 0x1E, 0}, 30);
        ASSERT_TRUE(page.result.good);
        EXPECT_EQ(page.data[1], 0xF0);
        EXPECT_EQ(Be16(page.data, 5), 600u);
        EXPECT_EQ(Be16(page.data, 7), 600u);
        EXPECT_EQ(Be32(page.data, 20), width) << "sensor type " << type;
        // Unlike the raw pixel width at offset 20, the value at offset 24 is the same for all four
        // sensor types.
        EXPECT_EQ(Be32(page.data, 24), 8400u);
        EXPECT_EQ(page.data[29], 0x03);
    }
}

TEST(SimIdentity, ComponentVersionsEndWithAFailure) {
    SimRig rig;
    std::vector<std::string> names;
    // The loop bound only stops a runaway simulator; the list is expected to end at the fifth
    // index with a refusal.
    for (Byte i = 0; i < 100; ++i) {
        const auto reply = rig.In({0xFF, 0, 0xCF, 0, 0, i, 0, 0, 0x18, 0}, 24);
        if (!reply.result.good) {
            // Key 5 with ASC 0x24 is the standard illegal request for an invalid field in the
            // block, here an index past the last component.
            EXPECT_TRUE(reply.Is(5, 0x24));
            break;
        }
        // Each reply is a 16-byte name followed by an 8-byte version. c_str() cuts each at its
        // first zero byte so that padding does not enter the compared strings.
        names.push_back(std::string(TextOf(reply.data, 0, 16).c_str()) + "=" +
                        TextOf(reply.data, 16, 8).c_str());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"MAIN=1.20", "DFD SUB=0.52", "FPGA=2.03", "BOOT=1.00"}));
}

TEST(SimIdentity, ErrorLogGivesWholeRecordsAsAsked) {
    SimRig rig(R"({"errorLog": [{"time": "2016-07-05 09:03:41", "code": "E020"},
                                {"code": "J001"}, {"time": null, "code": "U100"}]})");
    // Bytes 7 and 8 encode 0x0300, which is 768, that is 64 records of 12 bytes each.
    const auto all =
        rig.In({0xFD, 0, 0x80, 0x22, 0, 0, 0, 0x03, 0x00, 0}, 768);  // 64 records asked
    ASSERT_TRUE(all.result.good);
    ASSERT_EQ(all.data.size(), 768u);
    // The three configured records fill bytes 0 to 35; every later record slot must be zero.
    EXPECT_TRUE(std::all_of(all.data.begin() + 36, all.data.end(), [](Byte b) { return b == 0; }))
        << "records past the log are empty";
    // The first record's time is laid out as a two-byte year, then one byte each for month, day,
    // hour, minute and second, with the four-character code at offset 8.
    EXPECT_EQ(Be16(all.data, 0), 2016u);
    EXPECT_EQ((Bytes{all.data.begin() + 2, all.data.begin() + 7}), (Bytes{7, 5, 9, 3, 41}));
    EXPECT_EQ(TextOf(all.data, 8, 4), "E020");
    // The second record (offset 12) has no time and reads year 0. The third record's code at
    // offset 32 shows that a null time still keeps its record.
    EXPECT_EQ(Be16(all.data, 12), 0u);
    EXPECT_EQ(TextOf(all.data, 32, 4), "U100");

    // A length of 24 is exactly two records. A length of 25 is not a whole number of records and
    // is refused with an invalid-field sense.
    const auto two = rig.In({0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 24, 0}, 24);
    EXPECT_EQ(two.data.size(), 24u);
    EXPECT_TRUE(rig.In({0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 25, 0}, 25).Is(5, 0x24));
}

TEST(SimIdentity, PendingTextsDrainToEmpty) {
    SimRig rig(R"({"pendingTexts": ["JAM 0001", "COVER"]})");
    // Each read of this data type removes the oldest pending text from the configured queue.
    const Bytes read = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
    EXPECT_EQ(TextOf(rig.In(read, 8).data, 0, 8), "JAM 0001");
    // "COVER" is shorter than the 8-byte field and is followed by zero bytes, which c_str() drops.
    EXPECT_EQ(std::string(TextOf(rig.In(read, 8).data, 0, 8).c_str()), "COVER");
    // Once the queue is empty, a read still succeeds but returns all zeros, and it keeps doing so
    // on later reads.
    EXPECT_EQ(rig.In(read, 8).data, Bytes(8, 0));
    EXPECT_EQ(rig.In(read, 8).data, Bytes(8, 0));
}

TEST(SimIdentity, DfdCoefficientIsMeasuredOnAPassedSheetAtTheRevisionsPlace) {
    const Bytes info = {0x28, 0, 0x99, 0, 0, 0, 0, 0, 16, 0};
    Bytes page(64, 0);
    page[5] = 100;  // the paper's expected thickness, as thick as the real paper
    page[7] = 96;   // detection target
    // Puts paper on the tray and issues object position 1 and then 4. As the paper-path test in
    // SimFaultTest shows, position 4 sends a sheet out, so a sheet passes the sensor.
    const auto passSheet = [](SimRig& rig) {
        rig.Scanner().SetPaperOnTray(true);
        ASSERT_TRUE(rig.None({0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
        ASSERT_TRUE(rig.None({0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    };
    {
        // Zero noise makes the measured coefficient exact, so it can be compared with a fixed
        // number.
        SimRig rig(R"({"dfd": {"noise": 0}})");
        // The 64-byte DFD values page written here carries the thickness and target set in page[5]
        // and page[7].
        ASSERT_TRUE(rig.Out({0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, page).result.good);
        // Before any sheet passes, the coefficient at offset 7 is zero.
        EXPECT_EQ(Be16(rig.In(info, 16).data, 7), 0u) << "no sheet has passed";
        passSheet(rig);
        EXPECT_EQ(Be16(rig.In(info, 16).data, 7), 96u);  // 0.9 x (203 - 96)
    }
    {
        // With identity revision "0.12", the measured coefficient appears at offset 3 and offset 7
        // stays zero; with the default identity it appears at offset 7.
        SimRig rig(R"({"identity": {"revision": "0.12"}, "dfd": {"noise": 0}})");
        ASSERT_TRUE(rig.Out({0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, page).result.good);
        passSheet(rig);
        const auto data = rig.In(info, 16).data;
        EXPECT_EQ(Be16(data, 3), 96u);
        EXPECT_EQ(Be16(data, 7), 0u);
    }
}

TEST(SimService, PagesAndValuesReadBackWhatWasWritten) {
    SimRig rig(R"({"serial": "AB123456", "counters": {"4": 1200}, "sensorType": 2,
                   "sensorPositionCorrection": -350})");
    const auto page = rig.In({0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 128).data;
    // The position correction is stored as a signed 32-bit value, so -350 reads back only after a
    // cast.
    EXPECT_EQ(static_cast<std::int32_t>(Be32(page, 0)), -350);
    // The counter configured under key "4" appears at offset 4 of the service page.
    EXPECT_EQ(Be32(page, 4), 1200u);
    EXPECT_EQ(page[60], 2);
    EXPECT_EQ(std::string(TextOf(page, 108, 16).c_str()), "AB123456");
    const auto user = rig.In({0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, 128).data;
    // The user page's values at offsets 44 and 56 come from the simulator's defaults, since the
    // configuration sets neither.
    EXPECT_EQ(Be16(user, 44), 32768u);
    EXPECT_EQ(Be32(user, 56), 14400000u);

    // Registration: the one-value layout shares the centre "on" value with the six-byte one.
    ASSERT_TRUE(
        rig.Out({0xFF, 0, 0x48, 0, 0, 0, 0, 0, 6, 0}, {0, 100, 0xFF, 0x9C, 0, 5}).result.good);
    // The six-byte write puts 0xFF9C (-100) in bytes 2 and 3. The four-byte read returns that
    // value in its bytes 2 and 3, with zero in front.
    EXPECT_EQ(rig.In({0xFF, 0, 0x47, 0, 0, 0, 0, 0, 4, 0}, 4).data, (Bytes{0, 0, 0xFF, 0x9C}));
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x48, 0, 0, 0, 0, 0, 4, 0}, {0, 0, 0, 16}).result.good);
    // The four-byte write changes only the shared centre value to 16; the other four bytes of the
    // six-byte layout keep 0, 100 and 0, 5.
    EXPECT_EQ(rig.In({0xFF, 0, 0x47, 0, 0, 0, 0, 0, 6, 0}, 6).data, (Bytes{0, 100, 0, 16, 0, 5}));
    Bytes three(36, 0);
    for (Byte i = 0; i < 12; ++i) three[i] = i + 1;
    three[33] = 6;
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x48, 0, 0x02, 0, 0, 0, 36, 0}, three).result.good);
    // The 36-byte layout, selected by byte 4 set to 0x02, reads back byte for byte.
    EXPECT_EQ(rig.In({0xFF, 0, 0x47, 0, 0x02, 0, 0, 0, 36, 0}, 36).data, three);
    // After that 36-byte write, the six-byte layout shows the first four bytes of the 36-byte one
    // and byte 33 as its last byte.
    EXPECT_EQ(rig.In({0xFF, 0, 0x47, 0, 0, 0, 0, 0, 6, 0}, 6).data, (Bytes{1, 2, 3, 4, 0, 6}));

    ASSERT_TRUE(rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x83, 0x14}).result.good);
    // The scale rate is returned as written, both bytes unchanged.
    EXPECT_EQ(rig.In({0xFF, 0, 0x43, 0, 0, 0, 0, 0, 2, 0}, 2).data, (Bytes{0x83, 0x14}));
}

TEST(SimMechanism, StatusCarriesChannelsAndTheDfdReading) {
    SimRig rig;
    const Bytes status = {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0};
    // Byte 2 is the DFD reading: 18 while no sheet covers the sensor.
    EXPECT_EQ(rig.In(status, 16).data[2], 18) << "no sheet over the sensor";
    rig.Scanner().SetPaperOnTray(true);
    // Object position 1 with paper on the tray brings a sheet over the sensor, which raises the
    // reading to 200 while the light value is 0.
    ASSERT_TRUE(rig.None({0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}).result.good);
    EXPECT_EQ(rig.In(status, 16).data[2], 200);  // light value 0
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0}, {93}).result.good);
    const auto data = rig.In(status, 16).data;
    EXPECT_EQ(data[2], 126);  // 200 x exp(-93 / 200)
    EXPECT_EQ(data[3], 96);
    EXPECT_EQ(data[0], 0x80);
    // Light value 255 gives 200 × exp(-255 / 200) ≈ 55.9, which rounds to 56.
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0}, {255}).result.good);
    EXPECT_EQ(rig.In(status, 16).data[2], 56);
}

}  // namespace
