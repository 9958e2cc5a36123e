/*
 * Tests CCheckDeviceLogic against the fixture's simulated scanner. It covers reading the component
 * list with an optional line logger, reading the error log into rows, and reading and writing the
 * serial number. The update and set calls return true on failure, as the fault test shows.
 */
#include "service/CCheckDeviceLogic.h"

#include "service/ServiceLogicFixture.h"

namespace {

TEST_F(ServiceLogicTest, CheckDeviceListsComponentsUntilTheFirstFailureAndLogsThem) {
    Start(R"({"components": [{"name": "MAIN", "version": "1.20"},
                             {"name": "FPGA", "version": "2.03"}]})");
    std::vector<std::string> log;
    // The logger gets two lines per component, name then version, each ending in a newline.
    CCheckDeviceLogic check(Scanner(), [&](const std::string& line) { log.push_back(line); });
    const auto& components = check.ReadComponents();
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[1].device, "FPGA");
    EXPECT_EQ(components[1].version, "2.03");
    EXPECT_EQ(log, (std::vector<std::string>{"DeviceName = MAIN\n", "Version = 1.20\n",
                                             "DeviceName = FPGA\n", "Version = 2.03\n"}));
}

TEST_F(ServiceLogicTest, CheckDeviceErrorLogRowsInTheOrderReturned) {
    Start(R"({"errorLog": [{"time": "2016-07-05 09:03:41", "code": "E020"}, {"code": "J001"}]})");
    CCheckDeviceLogic check(Scanner());
    EXPECT_TRUE(check.ErrorRecords().empty());
    // UpdateErrorLog returns false on success, and the rows stay empty until it runs.
    EXPECT_FALSE(check.UpdateErrorLog());
    const auto& rows = check.ErrorRecords();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, "E020");
    // Dashes in the date become slashes, and a record without a time shows "No Time".
    EXPECT_EQ(rows[0].time, "2016/07/05 09:03:41");
    EXPECT_EQ(rows[1].code, "J001");
    EXPECT_EQ(rows[1].time, "No Time");
}

TEST_F(ServiceLogicTest, CheckDeviceSerialNumberKeepsFifteenCharacters) {
    Start();
    CCheckDeviceLogic check(Scanner());
    EXPECT_EQ(check.ReadSerialNumber(), "SIM00001");
    // Nineteen characters are sent, but only the first fifteen come back.
    EXPECT_FALSE(check.SetSerialNumber("ABCDEFGHIJKLMNOPQRS"));
    EXPECT_EQ(check.ReadSerialNumber(), "ABCDEFGHIJKLMNO");
}

TEST_F(ServiceLogicTest, CheckDeviceErrorsComeBackAsTexts) {
    // Both commands fail with sense data on their first use, so each call returns true and the
    // error rows stay empty.
    Start(R"({"faults": [{"kind": "sense", "command": "FD", "use": 1, "sense": [3, "80", 1]},
                         {"kind": "sense", "command": "2A", "use": 1, "sense": [3, "80", 1]}]})");
    CCheckDeviceLogic check(Scanner());
    EXPECT_TRUE(check.UpdateErrorLog());
    EXPECT_TRUE(check.ErrorRecords().empty());
    EXPECT_TRUE(check.SetSerialNumber("X"));
}

}  // namespace
