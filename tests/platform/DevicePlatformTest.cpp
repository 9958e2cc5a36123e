/*
 * Checks that each platform backend, on a machine with no scanner attached, comes up, finds
 * nothing and refuses to open without an error. The still-image system is driven directly and
 * through the CSTIIF transport. The SCSI generic manager is pointed at a temporary folder of decoy
 * files and fed raw command blocks, then wrapped in CScsi through a factory. The udev arrival
 * source is checked for an empty queue and for how it builds an interface name from vendor,
 * product and serial.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "device/CSTIIF.h"
#include "device/CScsi.h"
#include "device/NorvelUsbIds.h"
#include "platform/CSgAspiManager.h"
#include "platform/CUdevArrivalSource.h"
#include "platform/CUsbStillImageSystem.h"
#include "support/TestPaths.h"

namespace {

// Gives the wanted name at index 0 and an empty string for any other index.
std::string WantedStillImageName(int index) {
    return index == 0 ? "STI\\NORVEL HXD-118 USB" : std::string();
}

// These machines have no scanner attached: each platform implementation must come up, find
// nothing and say so without an error.

TEST(CUsbStillImageSystem, ListsNoScannerAndTheTransportFailsToOpenQuietly) {
    auto system = std::make_shared<CUsbStillImageSystem>();
    // CreateInstance may return null, so the list and device checks run only when there is an
    // instance; the transport below is checked either way.
    if (auto stillImage = system->CreateInstance()) {
        // The list starts with a stale entry, so an empty result shows that GetDeviceList clears
        // its output rather than only appending to it.
        std::vector<StiDeviceInformation> devices{{"stale", "stale"}};
        EXPECT_TRUE(stillImage->GetDeviceList(devices));
        EXPECT_TRUE(devices.empty());
        EXPECT_EQ(stillImage->CreateDevice("usb:1-1"), nullptr);
    }
    CSTIIF transport(system);
    transport.SetWantedNameProvider(WantedStillImageName);
    EXPECT_FALSE(transport.WantedDevicePresent());
    EXPECT_FALSE(transport.Open());
    EXPECT_EQ(transport.DeviceName(), "");
    EXPECT_EQ(transport.StatusWord(), 0u);
}

TEST(CSgAspiManager, EmptyFolderReportsNoAdaptersAndNoDevice) {
    TestPaths::ScopedTempDir folder;
    // Names that look like SCSI generic nodes but are not devices are left alone.
    std::ofstream(folder.Path() / "sg0") << "not a device";
    std::ofstream(folder.Path() / "sgx") << "";
    CSgAspiManager manager(folder.Path());
    // With the empty folder the low byte of the support word is zero.
    EXPECT_EQ(manager.GetASPI32SupportInfo(), 0x0100u);
    std::array<Byte, 80> block{};
    block[0] = 0x02;
    block[21] = 6;
    // Only bytes 0 and 21 of the 80-byte block are set, and with no adapters the call must answer
    // 0x82.
    EXPECT_EQ(manager.SendASPI32Command(block.data()), 0x82u);
    std::array<Byte, 60> inquiry{};
    // The return value is not checked here; only the status written into byte 1 of the zeroed
    // block is.
    manager.SendASPI32Command(inquiry.data());
    EXPECT_EQ(inquiry[1], 0x81);

    const std::filesystem::path path = folder.Path();
    // The path is captured by value, so every manager the factory builds reads the same folder for
    // as long as the factory lives.
    CScsi transport([path] { return std::make_unique<CSgAspiManager>(path); });
    transport.SetWantedNameProvider(
        [](int index) { return index == 0 ? std::string("ASPI\\NORVEL") : std::string(); });
    EXPECT_FALSE(transport.Open());
    EXPECT_EQ(transport.AdapterCount(), 0);
    transport.Rescan();  // no adapters: nothing to ask
}

TEST(CSgAspiManager, SystemDeviceFolderComesUpCleanly) {
    CSgAspiManager manager;
    // Only the high byte is fixed; on the real system folder the adapter count may be anything
    // from zero up.
    EXPECT_EQ((manager.GetASPI32SupportInfo() >> 8) & 0xFF, 1u);
    EXPECT_GE(manager.AdapterCount(), 0);
}

TEST(CUdevArrivalSource, ComesUpAndReportsNothingPending) {
    CUdevArrivalSource source;
    EXPECT_TRUE(source.TakeArrivals().empty());
    // The three ids are joined with '#' between the fixed prefix and the braced suffix, and each
    // keeps the case it was given.
    EXPECT_EQ(CUdevArrivalSource::InterfaceName("2e6a", "0118", "A1B2"),
              "\\\\?\\USB#VID_2e6a&PID_0118#A1B2#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");
}

}  // namespace
