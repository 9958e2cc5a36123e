/*
 * Drives a CScannerCorvid through the ScannerOnSimulator fixture, whose Start call takes a JSON
 * text that shapes the simulated unit (identity, faults, serial, counters, error log, components)
 * before connecting. Each test checks one command family end to end: identification and boot mode,
 * fault reporting, service data, flash writes and reads, the error log, component versions and
 * memory access. The last test builds the transports through CDeviceSelection instead of the
 * fixture. It then checks which transport Open picks from a list of device names.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "ScannerFixture.h"
#include "commands/CServiceData.h"
#include "devicechoice/CDeviceSelection.h"
#include "scan/CMessageString.h"
#include "sim/CSimScanner.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace {

using scanner_test::ScannerOnSimulator;

// Besides echoing the configured revision, identification is expected to fill in a nonzero base
// resolution and maximum width and an x resolution of 600.
TEST_F(ScannerOnSimulator, ConnectsInAspiModeAndIdentifiesNormalFirmware) {
    Start(R"({"identity": {"revision": "1.20"}})");
    EXPECT_EQ(Scanner().ActiveTransport(), CScanner::Transport::Aspi);
    EXPECT_EQ(Scanner().DeviceName(), "ASPI HXD-118");
    EXPECT_FALSE(Scanner().IsBootMode());
    EXPECT_EQ(Scanner().FirmwareRevision(), "1.20");
    EXPECT_EQ(Scanner().ModelLabel(), "HXD-118");
    EXPECT_EQ(Scanner().ProductLabel(), "HXD-118");
    EXPECT_NE(Scanner().baseResolutionX, 0);
    EXPECT_NE(Scanner().maxWidth, 0u);
    EXPECT_EQ(Scanner().xResolution, 600);
    EXPECT_GT(Scanner().MaxWidth(), 0);
}

// Identify has to run again after ChangeBootMode before IsBootMode and FirmwareRevision describe
// the boot program, whose revision starts with "B".
TEST_F(ScannerOnSimulator, IdentifiesTheBootProgramAfterChangingBootMode) {
    Start();
    Scanner().ChangeBootMode();
    Scanner().Identify(0);
    EXPECT_TRUE(Scanner().IsBootMode());
    EXPECT_EQ(Scanner().FirmwareRevision().substr(0, 1), "B");
    EXPECT_EQ(Scanner().maxWidth, 0u);  // settings stay cleared in the boot program
    EXPECT_NE(Scanner().GetFlashMap(), nullptr);
}

// A fault with "use": 2 fires only on that use of command 0x00, so the call after the failing one
// goes through and the fault does not stick.
TEST_F(ScannerOnSimulator, HardwareErrorNamesTheFailingUnit) {
    Start(R"({"faults": [{"kind": "hardwareError", "command": "0x00", "code": "0x0E20",
                           "use": 2}]})");
    try {
        Scanner().TestUnitReady();  // the first use was identification's
        ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
        // The text joins a general hardware message with the unit name tied to the fault's code.
        EXPECT_EQ(error.Text(), "Scanner hardware problem. - Main Motor Error");
    }
    EXPECT_NO_THROW(Scanner().TestUnitReady());
}

TEST_F(ScannerOnSimulator, ServiceDataOperationsKeepEveryOtherField) {
    // The counters map is keyed by byte offset in the service data page: offset 4 is the total
    // count, 28 the second counter, and 8 a counter that clearing leaves alone.
    Start(R"({"serial": "SIM00042", "counters": {"4": 1234, "28": 56, "8": 99},
              "sensorType": 2, "sensorPositionCorrection": -300})");
    EXPECT_EQ(Scanner().ReadTotalCount(), 1234u);
    EXPECT_EQ(Scanner().ReadSerialNumber(), "SIM00042");
    EXPECT_EQ(Scanner().ReadSensorPositionCorrection(), -300);

    CServiceData before;
    Scanner().ReadServiceData(before);
    Scanner().ClearCounters();
    CServiceData after;
    Scanner().ReadServiceData(after);
    EXPECT_EQ(after.TotalCount(), 0u);
    EXPECT_EQ(after.SecondCounter(), 0u);
    // Offsets 0, 8, 60, 62 and 64, including the untouched counter at 8, must read the same before
    // and after the clear.
    for (std::size_t offset : {0, 8, 60, 62, 64}) {
        EXPECT_EQ(after.Get32(offset), before.Get32(offset)) << offset;
    }
    EXPECT_EQ(after.SerialNumber(), "SIM00042");

    // A 20-character serial is cut to its first 15 characters on write.
    Scanner().SetSerialNumberText("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(Scanner().ReadSerialNumber(), "ABCDEFGHIJKLMNO");
    Scanner().SetTotalCount(77);
    EXPECT_EQ(Scanner().ReadTotalCount(), 77u);

    Scanner().RefreshSensorType();
    EXPECT_EQ(Scanner().SensorType(), 2);
    // With the unit configured above and xResolution set to 300, MaxWidth is expected to be 40
    // below BaseMaxWidth.
    Scanner().xResolution = 300;
    EXPECT_EQ(Scanner().MaxWidth(), Scanner().BaseMaxWidth() - 40);
}

// 2500 bytes go out in three pieces of 1024, 1024 and 452. Each piece logs its address and running
// offset, and the addresses step by 0x400 from block 17's start at 0x100f8000.
TEST_F(ScannerOnSimulator, FlashWriteReadsBackThroughPiecesOfAtMost1024) {
    Start();
    CFlashMap* map = Scanner().GetFlashMap();
    ASSERT_NE(map, nullptr);
    std::vector<Byte> bytes(2500);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<Byte>(i * 13 + 5);
    }
    const std::uint32_t start = map->BlockStart(17);
    Scanner().EraseAndWriteFlash(CAddressData(start, bytes.data(), bytes.size()));

    // readBack carries only the address and length; ReadFlash fills its buffer for the comparison
    // below.
    CAddressData readBack(start, nullptr, bytes.size());
    Scanner().ReadFlash(readBack);
    EXPECT_EQ(readBack.Buffer().Vector(), bytes);

    std::vector<std::string> texts;
    // Get(false) drains the queue without waiting and stops when it returns empty; the write
    // messages come before those of the read-back.
    while (auto message = Scanner().ProgressQueue().Get(false)) {
        texts.push_back(static_cast<CMessageString&>(*message).Text());
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Write Flash :addres 0x100f8000 , write 0/2500[byte]",
                                        "Write Flash :addres 0x100f8400 , write 1024/2500[byte]",
                                        "Write Flash :addres 0x100f8800 , write 2048/2500[byte]",
                                        "Read Flash :addres 0x100f8000 , read 0/2500[byte]",
                                        "Read Flash :addres 0x100f8400 , read 1024/2500[byte]",
                                        "Read Flash :addres 0x100f8800 , read 2048/2500[byte]"}));
}

TEST_F(ScannerOnSimulator, ErrorLogHoldsOnlyTheRecordsTheScannerKeeps) {
    // A record with no time reads back as "No Time", and the dashes in a date become slashes.
    Start(R"({"errorLog": [{"time": "2016-07-05 09:03:41", "code": "E020"},
                            {"code": "J001"},
                            {"time": "2024-12-31 23:59:59", "code": "U123"}]})");
    std::vector<std::string> times, codes;
    // Asking for 5 records when the scanner keeps three returns just those three.
    Scanner().ReadErrorLog(5, times, codes);
    EXPECT_EQ(times,
              (std::vector<std::string>{"2016/07/05 09:03:41", "No Time", "2024/12/31 23:59:59"}));
    EXPECT_EQ(codes, (std::vector<std::string>{"E020", "J001", "U123"}));
    // The same vectors are passed again and end up holding only two codes, so ReadErrorLog
    // replaces their contents instead of appending.
    Scanner().ReadErrorLog(2, times, codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"E020", "J001"}));
}

TEST_F(ScannerOnSimulator, VersionsAndMemory) {
    Start(R"({"components": [{"name": "MAIN", "version": "1.20"},
                              {"name": "DFD SUB", "version": "0.52"}]})");
    std::vector<std::pair<std::string, std::string>> components;
    std::string device, version;
    // ReadComponentVersion returns false past the last component, which ends the loop; the bound
    // of 100 only caps the number of reads.
    for (std::uint16_t i = 0; i < 100 && Scanner().ReadComponentVersion(i, device, version); ++i) {
        components.emplace_back(device, version);
    }
    EXPECT_EQ(components, (std::vector<std::pair<std::string, std::string>>{{"MAIN", "1.20"},
                                                                            {"DFD SUB", "0.52"}}));

    // The read-backs show big-endian layout: the word at +2 is the low half 0xF00D and the byte at
    // +0 is the top byte 0xCA.
    Scanner().WriteMemoryLong(0x20000100, 0xCAFEF00D);
    EXPECT_EQ(Scanner().ReadMemoryLong(0x20000100), 0xCAFEF00Du);
    EXPECT_EQ(Scanner().ReadMemoryWord(0x20000102), 0xF00Du);
    EXPECT_EQ(Scanner().ReadMemoryByte(0x20000100), 0xCA);
}

// The whole path: the transports the front ends get for the simulated scanner.
TEST(ScannerOnSimulatedDevices, StillImageFirstThenAspiWhenNoStillImageNameMatches) {
    // Each case lists the device names offered, the transport Open should pick and the name it
    // should report.
    struct Case {
        std::vector<std::string> names;
        CScanner::Transport transport;
        std::string deviceName;
    };
    const Case cases[] = {
        {{"STI\\NORVEL HXD-118 USB", "ASPI\\NORVEL  HXD-118"},
         CScanner::Transport::StillImage,
         "STI\\NORVEL HXD-118 USB"},
        {{"ASPI\\NORVEL  HXD-118"}, CScanner::Transport::Aspi, "NORVEL  HXD-118"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceName);
        // Each case gets its own temporary folder for the simulator state, so no case sees state
        // left by another.
        TestPaths::ScopedTempDir folder;
        CDeviceSelection::Options options;
        options.kind = CDeviceSelection::Kind::Sim;
        options.simState = folder.Path() / "state";
        CDeviceSelection::Transports transports = CDeviceSelection::Create(options);
        CScannerCorvid scanner(std::move(transports.stillImage), std::move(transports.aspi));
        // When both a still-image name and an ASPI name are offered, the still-image one wins and
        // is reported whole. With only the ASPI name, the "ASPI\\" prefix is dropped from
        // DeviceName.
        scanner.SetDeviceNames(c.names);
        ASSERT_TRUE(scanner.Open(0u));
        EXPECT_EQ(scanner.ActiveTransport(), c.transport);
        EXPECT_EQ(scanner.DeviceName(), c.deviceName);
        EXPECT_EQ(scanner.ModelLabel(), "HXD-118");
        EXPECT_FALSE(scanner.IsBootMode());
        // TestUnitReady must work on whichever transport Open chose.
        EXPECT_NO_THROW(scanner.TestUnitReady());
        scanner.Close();
    }
}

}  // namespace
