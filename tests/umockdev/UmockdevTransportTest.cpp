#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "CUmockdevScannerBed.h"
#include "base/LittleEndian.h"
#include "cli/CtlRunner.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"
#include "device/CSTIIF.h"
#include "platform/CSgAspiManager.h"
#include "platform/CUdevArrivalSource.h"
#include "platform/CUsbStillImageSystem.h"
#include "sim/CSimScanner.h"

namespace {

using namespace std::chrono_literals;

std::vector<Byte> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UmockdevScanner : public testing::Test {
protected:
    CUmockdevScannerBed bed;
    TestPaths::ScopedTempDir out;
};

TEST_F(UmockdevScanner, PlatformSystemsFindTheScannerOnUsbAndScsiGeneric) {
    CUsbStillImageSystem system;
    const auto stillImage = system.CreateInstance();
    ASSERT_NE(stillImage, nullptr);
    std::vector<StiDeviceInformation> devices;
    ASSERT_TRUE(stillImage->GetDeviceList(devices));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].internalName, "usb:1-1");
    EXPECT_EQ(devices[0].localName, "NORVEL HXD-118 USB (usb:1-1)");

    CSgAspiManager manager;
    EXPECT_EQ(manager.AdapterCount(), 1);
}

// Each device choice runs the service commands through the real transport code: libusb and
// usbdevfs for sti, SG_IO for aspi, and the udev monitor for the wait after a reset.
TEST_F(UmockdevScanner, CtlCommandsReachTheScannerThroughEachRealTransport) {
    const struct {
        const char* device;
        const char* transport;
    } cases[] = {{"sti", "still-image"}, {"aspi", "aspi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"--device", c.device, "--json"});
            return RunCtl(args, WithKeyFile(out.Path()));
        };

        const CtlRun identify = run({"identify"});
        ASSERT_EQ(identify.status, 0) << identify.err;
        EXPECT_EQ(identify.Json()["transport"], c.transport);
        EXPECT_EQ(identify.Json()["model"], "HXD-118");

        const std::string serial = std::string("UMD-") + c.device;
        const CtlRun written = run({"serial", "set", serial});
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(run({"serial"}).Json()["serial"], serial);

        const auto flash = out.Path() / (std::string(c.device) + ".bin");
        const CtlRun read = run({"flash", "read", "100F8000", "0x800", flash.string()});
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(std::filesystem::file_size(flash), 0x800u);

        // A refused command's sense data comes back through the transport to the message.
        const auto page = out.Path() / (std::string(c.device) + ".bmp");
        bed.Scanner().SetPaperOnTray(false);
        const CtlRun empty = run({"scan", "--dpi", "300", "--out", page.string()});
        EXPECT_EQ(empty.status, 1);
        EXPECT_EQ(empty.Json()["error"]["message"], "No page was found in the feeder.");
        EXPECT_TRUE(empty.Json()["error"].contains("sense_key")) << empty.out;

        bed.Scanner().SetPaperOnTray(true);
        const CtlRun scan = run({"scan", "--dpi", "300", "--out", page.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        const std::vector<Byte> bitmap = ReadFile(page);
        ASSERT_GT(bitmap.size(), 54u);
        EXPECT_EQ(bitmap[0], 'B');
        EXPECT_EQ(GetLe32(bitmap.data() + 18), scan.Json()["front"]["width"].get<std::uint32_t>());
        EXPECT_EQ(bitmap[28], 8);

        const CtlRun reset = run({"reset"});
        ASSERT_EQ(reset.status, 0) << reset.err;
        EXPECT_EQ(reset.Json()["serial"], serial);
        EXPECT_EQ(reset.Json()["transport"], c.transport);
    }
}

TEST_F(UmockdevScanner, UdevMonitorReportsTheScannerArrivingAfterAReset) {
    CUdevArrivalSource arrivals;
    ASSERT_TRUE(arrivals.Available());
    EXPECT_TRUE(arrivals.TakeArrivals().empty());

    const CtlRun reset = RunCtl({"--device", "sti", "reset"}, WithKeyFile(out.Path()));
    ASSERT_EQ(reset.status, 0) << reset.err;
    // The reset's own wait has seen the arrival too; this monitor has it queued since.
    const std::vector<std::string> names = arrivals.TakeArrivals();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], CUdevArrivalSource::InterfaceName("2e6a", "0118", "SIM00001"));
}

// A still-image transport on the testbed's USB device whose transfers give up quickly.
class UsbTransport {
public:
    UsbTransport() : transport_(std::make_shared<CUsbStillImageSystem>(300ms)) {
        transport_.SetWantedNameProvider(
            [](int index) { return index == 0 ? std::string("STI\\NORVEL HXD-118 USB") : ""; });
    }
    CSTIIF& Get() { return transport_; }

private:
    CSTIIF transport_;
};

std::vector<Byte> Inquiry(CCommandObject& transport) {
    std::vector<Byte> data(36);
    transport.DataIn(commands::Inquiry(36), data.data(), data.size());
    return data;
}

// The scanner's service data page: long enough that the inquiry's answer could not pass for
// it.
std::vector<Byte> ServiceData(CCommandObject& transport) {
    std::vector<Byte> data(128);
    transport.DataIn(commands::ReadServiceData(), data.data(), data.size());
    return data;
}

// A fault in the data phase of one command, then the commands after it.
class UmockdevUsbDataPhaseFault : public testing::TestWithParam<CUsbBulkScannerPort::Fault> {
protected:
    CUmockdevScannerBed bed;
};

TEST_P(UmockdevUsbDataPhaseFault, StillImageTransportClearsTheHaltAndTheNextCommandsWork) {
    UsbTransport usb;
    ASSERT_TRUE(usb.Get().Open());
    const std::vector<Byte> inquiry = Inquiry(usb.Get());
    const std::vector<Byte> serviceData = ServiceData(usb.Get());
    ASSERT_NE(inquiry, std::vector<Byte>(36));

    bed.UsbPort().Arm(GetParam());
    EXPECT_THROW(Inquiry(usb.Get()), CCmdError);
    EXPECT_GT(bed.Usbfs().ClearHaltCount(CUsbBulkScannerPort::kBulkIn), 0);
    EXPECT_GT(bed.Usbfs().ClearHaltCount(CUsbBulkScannerPort::kBulkOut), 0);

    // The next commands get their own answers, not the failed command's.
    std::vector<Byte> next;
    EXPECT_NO_THROW(next = ServiceData(usb.Get()));
    EXPECT_EQ(next, serviceData);
    EXPECT_NO_THROW(next = Inquiry(usb.Get()));
    EXPECT_EQ(next, inquiry);
}

// Stall: the scanner halts its IN endpoint. Hold: it stays silent past the time-out, then
// sends the answer late.
INSTANTIATE_TEST_SUITE_P(Faults, UmockdevUsbDataPhaseFault,
                         testing::Values(CUsbBulkScannerPort::Fault::Stall,
                                         CUsbBulkScannerPort::Fault::Hold),
                         [](const auto& info) {
                             return info.param == CUsbBulkScannerPort::Fault::Stall
                                        ? std::string("Stall")
                                        : std::string("Hold");
                         });

}  // namespace
