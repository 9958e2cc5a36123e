/*
 * Checks the simulator's persistent state folder. Values written through service data, vendor
 * commands and flash must survive Restart, and configuration may only seed a new folder. No
 * temporary files may remain, damaged state and bad configuration must raise runtime_error naming
 * the fault, and the folder lock must admit one holder at a time. Each test builds its own SimRig.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "SimRig.h"
#include "sim/CSimConfig.h"
#include "sim/SimReply.h"

namespace {

using Bytes = std::vector<Byte>;

// Operation code 0x28 with data type 0x8C in byte 2 and a length of 0x80 reads the 128-byte
// service page; kWriteService is the matching 0x2A send. The serial text sits at offset 108 in a
// 16-byte field.
const Bytes kStateReadService = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
const Bytes kWriteService = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};

TEST(SimState, EverythingWrittenSurvivesARestart) {
    SimRig rig;
    Bytes service = rig.In(kStateReadService, 128).data;
    const char serial[] = "RESTART-1";
    // Nine bytes, with the terminating NUL left out. The rest of the field keeps what the read
    // returned.
    std::copy(serial, serial + 9, service.begin() + 108);
    // Stores 4242 at byte 4, so a field outside the serial must also survive the restart.
    SimReply::Put32(service, 4, 4242);
    ASSERT_TRUE(rig.Out(kWriteService, service).result.good);
    // Each vendor 0xFF write sub-code has a read sub-code one below it: 0x44/0x43, 0x48/0x47,
    // 0x4E/0x4D and 0x21/0x20. The reads after Restart check each pair.
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x81, 0x00}).result.good);
    ASSERT_TRUE(
        rig.Out({0xFF, 0, 0x48, 0, 0, 0, 0, 0, 6, 0}, {0, 50, 0xFF, 0xCE, 0xFF, 0xFE}).result.good);
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x4E, 0, 0, 0, 0, 0, 2, 0}, {0, 54}).result.good);
    Bytes dfd(64, 0);
    dfd[3] = 0x42;
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, dfd).result.good);
    // Erases the block at 0x10010000 before programming 4 bytes. The 6-byte read after Restart
    // expects the two unprogrammed bytes as 0xFF.
    ASSERT_TRUE(rig.None({0x2C, 0, 0x10, 0x01, 0, 0, 0, 0, 0, 0}).result.good);
    ASSERT_TRUE(rig.Out({0x2D, 0, 0x10, 0x01, 0, 0, 0, 0, 4, 0}, {1, 2, 3, 4}).result.good);

    // The new scanner object has only the folder to go on, so everything read below comes from
    // what was stored there.
    rig.Restart();
    EXPECT_EQ(rig.In(kStateReadService, 128).data, service);
    EXPECT_EQ(rig.In({0xFF, 0, 0x43, 0, 0, 0, 0, 0, 2, 0}, 2).data, (Bytes{0x81, 0x00}));
    EXPECT_EQ(rig.In({0xFF, 0, 0x47, 0, 0, 0, 0, 0, 6, 0}, 6).data,
              (Bytes{0, 50, 0xFF, 0xCE, 0xFF, 0xFE}));
    EXPECT_EQ(rig.In({0xFF, 0, 0x4D, 0, 0, 0, 0, 0, 2, 0}, 2).data, (Bytes{0, 54}));
    EXPECT_EQ(rig.In({0xFF, 0, 0x20, 0, 0, 0, 0, 0, 0x40, 0}, 64).data, dfd);
    EXPECT_EQ(rig.In({0x2E, 0, 0x10, 0x01, 0, 0, 0, 0, 6, 0}, 6).data,
              (Bytes{1, 2, 3, 4, 0xFF, 0xFF}));
}

TEST(SimState, ConfigurationSeedsOnlyANewFolder) {
    // FIRST seeds the new folder's serial. The serial is then changed to XIRST and the config
    // rewritten to SECOND, and the restart must still show XIRST.
    SimRig rig(R"({"serial": "FIRST"})");
    Bytes service = rig.In(kStateReadService, 128).data;
    // Building the string from c_str stops at the first NUL, so only the text of the 16-byte field
    // is compared.
    EXPECT_EQ(std::string(TextOf(service, 108, 16).c_str()), "FIRST");
    service[108] = 'X';
    ASSERT_TRUE(rig.Out(kWriteService, service).result.good);
    std::ofstream(rig.ConfigPath()) << R"({"serial": "SECOND"})";
    rig.Restart();
    EXPECT_EQ(std::string(TextOf(rig.In(kStateReadService, 128).data, 108, 16).c_str()), "XIRST");
}

TEST(SimState, NoTemporaryFilesAreLeftBehind) {
    SimRig rig;
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x80, 0x01}).result.good);
    // Checked right after a single state-changing write; only names containing .tmp count as
    // failures.
    for (const auto& entry : std::filesystem::directory_iterator(rig.Dir())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(SimState, DamagedStateFileIsAClearError) {
    SimRig rig;
    // The damaged file makes the load in the next Restart throw, and the message must name
    // state.json.
    std::ofstream(rig.Dir() / "state.json") << "{ not json";
    try {
        rig.Restart();
        FAIL() << "a damaged state file must be reported";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("state.json"), std::string::npos) << e.what();
    }
}

TEST(SimLock, SecondInstanceStaysOutUntilTheFirstLetsGo) {
    SimRig rig;
    CSimScanner second(rig.Dir());
    // Locked reports only this object's own hold, so second stays false while the rig holds the
    // lock.
    ASSERT_TRUE(rig.Scanner().TryLock());
    EXPECT_TRUE(rig.Scanner().Locked());
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.Locked());

    // Changes made under the lock are seen by the next holder.
    ASSERT_TRUE(rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x7F, 0xF0}).result.good);
    rig.Scanner().Unlock();
    ASSERT_TRUE(second.TryLock());
    Bytes rate(2);
    SimExchange read;
    const Bytes cdb = {0xFF, 0, 0x43, 0, 0, 0, 0, 0, 2, 0};
    read.cdb = cdb;
    read.direction = SimDirection::In;
    read.dataIn = rate;
    EXPECT_TRUE(second.Execute(read).good);
    EXPECT_EQ(rate, (Bytes{0x7F, 0xF0}));
    // While second holds the lock the rig's scanner is refused, and after second unlocks it can
    // take the lock again.
    EXPECT_FALSE(rig.Scanner().TryLock());
    second.Unlock();
    EXPECT_TRUE(rig.Scanner().TryLock());
}

// json is the configuration text. mentions is a substring the error must contain, usually the path
// of the bad key, such as errorLog[0].code.
struct BadConfig {
    const char* json;
    const char* mentions;
};

class SimBadConfig : public ::testing::TestWithParam<BadConfig> {};

TEST_P(SimBadConfig, IsRefusedWithTheKeyNamed) {
    try {
        CSimConfig::Parse(GetParam().json);
        FAIL() << GetParam().json;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
    }
}

// Each case breaks one rule. They cover broken syntax, a non-object top level, an unknown key, a
// 17-character serial, wrong types or ranges, bad nested fields, and a missing field such as at
// for a disconnect fault.
INSTANTIATE_TEST_SUITE_P(
    Files, SimBadConfig,
    ::testing::Values(
        BadConfig{"{ \"serial\": ", "not valid JSON"}, BadConfig{"[1, 2]", "must be an object"},
        BadConfig{R"({"serail": "x"})", "serail"},
        BadConfig{R"({"serial": "12345678901234567"})", "serial"},
        BadConfig{R"({"sensorType": "two"})", "sensorType"},
        BadConfig{R"({"sensorType": 300})", "sensorType"},
        BadConfig{R"({"counters": {"5": 1}})", "counters.5"},
        BadConfig{R"({"identity": {"revision": "B1.0"}})", "identity.revision"},
        BadConfig{R"({"errorLog": [{"code": "TOOLONG"}]})", "errorLog[0].code"},
        BadConfig{R"({"errorLog": [{"time": "2016-13-01 00:00:00", "code": "E001"}]})",
                  "errorLog[0].time"},
        BadConfig{R"({"adChannels": [1, 2]})", "adChannels"},
        BadConfig{R"({"faults": [{"kind": "sense", "command": "28"}]})", "faults[0].sense"},
        BadConfig{R"({"faults": [{"kind": "melt", "command": "28"}]})", "faults[0].kind"},
        BadConfig{R"({"faults": [{"kind": "sense", "command": "XY", "sense": [3, 0, 0]}]})",
                  "faults[0].command"},
        BadConfig{R"({"faults": [{"kind": "disconnect"}]})", "faults[0].at"},
        BadConfig{R"({"operator": [{"at": -5, "action": "paperOnTray"}]})", "operator[0].at"},
        BadConfig{R"({"operator": [{"at": 5, "action": "pressKey", "key": "any"}]})",
                  "operator[0].key"},
        BadConfig{R"({"resetDelayMs": 1e9})", "resetDelayMs"}));

// Loading a file that does not exist must report the path it tried.
TEST(SimBadConfigFile, MissingFileNamesThePath) {
    try {
        CSimConfig::Load("/nonexistent/hxd118-sim.json");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/hxd118-sim.json"), std::string::npos);
    }
}

}  // namespace
