#include "service/CHardwareLogic.h"

#include "service/HexText.h"
#include "service/ServiceLogicFixture.h"

namespace {

using Status = CHardwareLogic::Status;

// A RAM address the simulated scanner lets the tool write.
constexpr std::uint32_t kRam = 0x20000000;

TEST_F(ServiceLogicTest, HardwareRowsWriteTheirWidthAndReadItBack) {
    Start();
    CHardwareLogic hardware(Scanner(), profile);
    struct Case {
        int row;
        const char* value;
        const char* readBack;
    };
    // The value text 1FF keeps its low byte in the byte row and all of it in a word row.
    for (const Case& c : {Case{0, "1FF", "FF"}, Case{1, "1FF", "01FF"}, Case{4, "1234", "1234"},
                          Case{5, "DEADBEEF", "DEADBEEF"}, Case{8, "5", "00000005"}}) {
        const std::string address = HexText::Format(kRam + 16 * c.row, 8);
        ASSERT_EQ(hardware.Write(c.row, address, c.value).status, Status::Ok) << c.row;
        const auto read = hardware.Read(c.row, address);
        ASSERT_EQ(read.status, Status::Ok);
        EXPECT_EQ(read.text, c.readBack) << "row " << c.row;
    }
    // A word is big-endian in scanner memory: its first byte is the high one.
    EXPECT_EQ(hardware.Read(0, HexText::Format(kRam + 16, 8)).text, "01");
}

TEST_F(ServiceLogicTest, HardwareRejectsWhatItsHexRuleDoesNotAcceptWithoutSending) {
    Start();
    CHardwareLogic hardware(Scanner(), profile);
    Sent();
    for (const char* bad : {"0x10", "10h", "1 0", "G"}) {
        EXPECT_EQ(hardware.Read(1, bad).status, Status::InvalidParam) << bad;
        EXPECT_EQ(hardware.Write(1, bad, "12").status, Status::InvalidParam) << bad;
        EXPECT_EQ(hardware.Write(1, "20000000", bad).status, Status::InvalidParam) << bad;
    }
    EXPECT_TRUE(Sent().empty());
    // Lower case is accepted and an empty address field means address 0.
    EXPECT_EQ(hardware.Write(0, "2000000a", "7").status, Status::Ok);
    EXPECT_EQ(hardware.Read(0, "2000000A").text, "07");
    EXPECT_NE(hardware.Read(0, "").status, Status::InvalidParam);
}

TEST_F(ServiceLogicTest, HardwareCommandErrorComesBackAsItsText) {
    Start(R"({"faults": [{"kind": "sense", "command": "3B", "use": 1, "sense": [5, "24", 0]}]})");
    CHardwareLogic hardware(Scanner(), profile);
    const auto outcome = hardware.Read(0, "20000000");
    EXPECT_EQ(outcome.status, Status::CommandError);
    EXPECT_FALSE(outcome.text.empty());
}

TEST_F(ServiceLogicTest, HardwareSavesOnlyChangedAddressFields) {
    Start();
    profile.SetString("Hardware", "Address WORD(2)", "1000");
    profile.SetString("Hardware", "Address WORD(0)", "ABCD");
    CHardwareLogic hardware(Scanner(), profile);
    hardware.Load();
    EXPECT_EQ(hardware.AddressText(2), "1000");
    const int writes = profile.WriteCount();
    hardware.SetAddressText(6, "2000");
    hardware.SetAddressText(2, "1000");
    hardware.Save();
    EXPECT_EQ(profile.WriteCount(), writes + 1);
    EXPECT_EQ(profile.GetString("Hardware", "Address DWORD(2)", ""), "2000");
    EXPECT_EQ(profile.GetString("Hardware", "Address WORD(0)", ""), "ABCD");
}

}  // namespace
