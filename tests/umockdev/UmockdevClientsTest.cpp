#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CUmockdevScannerBed.h"
#include "cli/CtlRunner.h"
#include "platform/CAttachedScannerList.h"
#include "sim/CSimScanner.h"
#include "support/AsNobody.h"
#include "support/ExternalTool.h"

// The testbed as programs that know nothing of the tool see it: sg3_utils and usbutils run
// against it as they would against the scanner on a real bus, and the device list is held to
// what they print.
namespace {

namespace fs = std::filesystem;

void ExpectSays(const ExternalTool::Result& result, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        EXPECT_NE(result.output.find(part), std::string::npos) << "'" << part << "' missing from:\n"
                                                               << result.output;
    }
}

bool ClientsInstalled() {
    for (const char* program : {"sg_inq", "sg_turs", "sg_raw", "sg_scan", "lsusb"}) {
        if (!ExternalTool::Available(program)) {
            return false;
        }
    }
    return true;
}

TEST(UmockdevClients, Sg3UtilsIdentifyAndCommandTheScanner) {
    if (!ClientsInstalled()) {
        GTEST_SKIP() << "sg3-utils and usbutils are not installed";
    }
    CUmockdevScannerBed bed;
    const auto inquiry = ExternalTool::Run("sg_inq", {"/dev/sg0"});
    EXPECT_EQ(inquiry.exitCode, 0) << inquiry.output;
    ExpectSays(inquiry, {"Peripheral device type: scanner", "Vendor identification: NORVEL",
                         "Product identification: HXD-118", "Product revision level: 1.20"});

    const auto ready = ExternalTool::Run("sg_turs", {"-v", "/dev/sg0"});
    EXPECT_EQ(ready.exitCode, 0) << ready.output;

    // INQUIRY by hand, and a command the scanner does not know, which it refuses with sense.
    const auto raw =
        ExternalTool::Run("sg_raw", {"-r", "36", "/dev/sg0", "12", "00", "00", "00", "24", "00"});
    EXPECT_EQ(raw.exitCode, 0) << raw.output;
    ExpectSays(raw, {"Received 36 bytes of data", "NORVEL", "HXD-118", "1.20"});
    const auto refused =
        ExternalTool::Run("sg_raw", {"/dev/sg0", "c1", "00", "00", "00", "00", "00"});
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    ExpectSays(refused, {"Illegal Request"});

    // sg_scan finds the node by its SCSI address.
    const auto scan = ExternalTool::Run("sg_scan", {"-i", "/dev/sg0"});
    EXPECT_EQ(scan.exitCode, 0) << scan.output;
    ExpectSays(scan, {"/dev/sg0: scsi0 channel=0 id=0 lun=0", "NORVEL", "HXD-118", "pdev=0x6"});
}

TEST(UmockdevClients, LsusbReadsTheDescriptorsStringsStatusAndTree) {
    if (!ClientsInstalled()) {
        GTEST_SKIP() << "sg3-utils and usbutils are not installed";
    }
    CUmockdevScannerBed bed;
    const auto verbose = ExternalTool::Run("lsusb", {"-v", "-d", "2e6a:0118"});
    EXPECT_EQ(verbose.exitCode, 0) << verbose.output;
    // The strings come from the device (GET_DESCRIPTOR), the serial number from the
    // scanner's service data, and the status from GET_STATUS.
    ExpectSays(verbose,
               {"idVendor           0x2e6a", "idProduct          0x0118",
                "iManufacturer           1 NORVEL", "iProduct                2 HXD-118",
                "iSerial                 3 SIM00001", "bInterfaceClass       255",
                "bEndpointAddress     0x81  EP 1 IN", "bEndpointAddress     0x02  EP 2 OUT",
                "Device Qualifier (for other device speed):", "Device Status:     0x0001",
                "Self Powered"});
    EXPECT_EQ(verbose.output.find("UMOCKDEV"), std::string::npos) << verbose.output;
    EXPECT_EQ(verbose.output.find("Couldn't"), std::string::npos) << verbose.output;

    const auto tree = ExternalTool::Run("lsusb", {"-t"});
    EXPECT_EQ(tree.exitCode, 0) << tree.output;
    // The class names come from the system's hardware database, which a container may lack.
    ExpectSays(tree, {"Bus 01.Port 1: Dev 1, Class=root_hub, Driver=xhci_hcd/4p, 480M",
                      "|__ Port 1: Dev 2, If 0, Class=", "Driver=, 480M"});
    EXPECT_EQ(tree.output.find("No such file"), std::string::npos) << tree.output;
}

// The nodes of the second scanner belong to root alone, as on a machine without the udev
// rules; the others' are open to all; the testbed's folders stay open to read, as /sys and
// /dev are.
void CloseToOthers(const CUmockdevScannerBed& bed, int count,
                   const std::vector<std::string>& nodes) {
    bed.OpenToOtherUsers();
    const fs::path& root = bed.Root();
    for (int i = 0; i < count; ++i) {
        for (const auto& node : {CUmockdevScannerBed::UsbNode(i), CUmockdevScannerBed::SgNode(i)}) {
            const bool closed = std::find(nodes.begin(), nodes.end(), node) != nodes.end();
            fs::permissions(root / fs::path(node).relative_path(), fs::perms(closed ? 0600 : 0666));
        }
    }
}

std::string Line(const AttachedScanner& scanner) {
    const char* program = scanner.program == AttachedScanner::Program::Boot     ? "boot"
                          : scanner.program == AttachedScanner::Program::Normal ? "normal"
                                                                                : "?";
    return scanner.busPath + " " + scanner.node + " " + scanner.serial + " " + scanner.revision +
           " " + program + (scanner.mayOpen == true ? " may" : " may not");
}

// One scanner that may be opened, one that may not, one in its boot program: the list says
// what lsusb and sg_inq say of each, without opening any.
TEST(UmockdevClients, TheDeviceListAgreesWithWhatLsusbAndSgInqPrint) {
    if (!ClientsInstalled()) {
        GTEST_SKIP() << "sg3-utils and usbutils are not installed";
    }
    const std::vector<std::string> serials = {"HX0001", "HX0002", "HX0003"};
    CUmockdevScannerBed bed(3, [&](int i, CSimScanner& scanner) {
        // Written as the device check window writes it; the third then goes into its boot
        // program on the same connection.
        std::vector<Byte> page(128, 0);
        const auto serial = page.begin() + 108;
        std::vector<Byte> read = {0x28, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};
        SimExchange in;
        in.cdb = read;
        in.direction = SimDirection::In;
        in.dataIn = page;
        ASSERT_TRUE(scanner.Execute(in).good);
        std::fill(serial, serial + 16, Byte{0});
        std::copy(serials[i].begin(), serials[i].end(), serial);
        std::vector<Byte> send = {0x2A, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};
        SimExchange out;
        out.cdb = send;
        out.direction = SimDirection::Out;
        out.dataOut = page;
        ASSERT_TRUE(scanner.Execute(out).good);
        if (i == 2) {
            std::vector<Byte> boot = {0xFF, 0x00, 0x66, 0, 0, 0, 0, 0, 0, 0};
            SimExchange exchange;
            exchange.cdb = boot;
            ASSERT_TRUE(scanner.Execute(exchange).good);
        }
    });

    // What the other programs print.
    for (int i = 0; i < 3; ++i) {
        const auto usb = ExternalTool::Run("lsusb", {"-v", "-s", "001:" + std::to_string(i + 2)});
        const bool boot = i == 2;
        // The boot program cannot read the service data, so it reports no serial number.
        ExpectSays(usb, {boot ? "iSerial                 0" : ("3 " + serials[i]).c_str()});
        const auto scsi = ExternalTool::Run("sg_inq", {CUmockdevScannerBed::SgNode(i)});
        ExpectSays(scsi, {boot ? "Product revision level: B1.0" : "Product revision level: 1.20"});
    }

    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to close a scanner to another user";
    }
    CloseToOthers(bed, 3, {CUmockdevScannerBed::UsbNode(1), CUmockdevScannerBed::SgNode(1)});
    const auto lines = LinesAsNobody([] {
        std::vector<std::string> out;
        for (const auto& scanner : CAttachedScannerList().Find()) {
            out.push_back(Line(scanner));
        }
        return out;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "1-1 /dev/bus/usb/001/002 HX0001  ? may",
                         "1-2 /dev/bus/usb/001/003 HX0002  ? may not",
                         "1-3 /dev/bus/usb/001/004   ? may",
                         "0:0:0:0 /dev/sg0  1.20 normal may",
                         "1:0:0:0 /dev/sg1  1.20 normal may not",
                         "2:0:0:0 /dev/sg2  B1.0 boot may",
                     }));

    // The command as a whole, as that user runs it, with the udev hint for the closed one.
    const auto shown = LinesAsNobody([] {
        std::vector<std::string> out;
        std::istringstream text(RunCtl({"devices"}).out);
        for (std::string line; std::getline(text, line);) {
            out.push_back(line);
        }
        return out;
    });
    std::string text;
    for (const auto& line : shown) {
        text += line + "\n";
    }
    for (const char* part :
         {"USB 1-1: NORVEL HXD-118", "Serial:      HX0002",
          "/dev/bus/usb/001/003, this user may NOT open it",
          "SCSI generic 2:0:0:0: NORVEL HXD-118 B1.0", "boot program", "Simulated scanner",
          "this user may not open it (USB 1-2, /dev/sg1). The udev rules file /"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing from:\n" << text;
    }
}

}  // namespace
