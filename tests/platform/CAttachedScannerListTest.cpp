#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CAttachedScannerList.h"
#include "support/AsNobody.h"
#include "support/TestPaths.h"

// The device list on a sysfs and /dev laid out in a temporary folder as the kernel lays them
// out: USB devices under /sys/bus/usb/devices, SCSI generic nodes under
// /sys/class/scsi_generic with their SCSI device behind "device".
namespace {

namespace fs = std::filesystem;

class FakeSysfs {
public:
    FakeSysfs() {
        fs::create_directories(Sys() / "bus/usb/devices");
        fs::create_directories(Sys() / "class/scsi_generic");
        fs::create_directories(Dev() / "bus/usb");
    }

    fs::path Sys() const { return folder_.Path() / "sys"; }
    fs::path Dev() const { return folder_.Path() / "dev"; }
    CAttachedScannerList List() const { return CAttachedScannerList({Sys(), Dev()}); }

    // A USB device at the bus path (a node of the given mode when mode is not 0).
    void AddUsb(const std::string& busPath, const std::string& vendor, const std::string& product,
                int bus, int number, const std::string& serial, fs::perms mode) {
        const fs::path device = Sys() / "devices/pci0000:00/0000:00:14.0/usb1" / busPath;
        fs::create_directories(device);
        Write(device / "idVendor", vendor);
        Write(device / "idProduct", product);
        Write(device / "busnum", std::to_string(bus));
        Write(device / "devnum", std::to_string(number));
        Write(device / "manufacturer", "NORVEL");
        Write(device / "product", "HXD-118");
        if (!serial.empty()) {
            Write(device / "serial", serial);
        }
        fs::create_directory_symlink("../../../devices/pci0000:00/0000:00:14.0/usb1/" + busPath,
                                     Sys() / "bus/usb/devices" / busPath);
        if (mode != fs::perms::none) {
            char name[32];
            std::snprintf(name, sizeof name, "bus/usb/%03d/%03d", bus, number);
            MakeNode(Dev() / name, mode);
        }
    }

    // A SCSI generic node whose SCSI device sits at parent/address.
    void AddSg(const std::string& node, const std::string& parent, const std::string& address,
               const std::string& vendor, const std::string& model, const std::string& revision,
               fs::perms mode) {
        const fs::path device = Sys() / "devices" / parent / address;
        fs::create_directories(device / "scsi_generic" / node);
        // sysfs pads the fields to their INQUIRY width.
        Write(device / "vendor", vendor + std::string(8 - vendor.size(), ' '));
        Write(device / "model", model + std::string(16 - model.size(), ' '));
        Write(device / "rev", revision);
        fs::create_directory_symlink("../../../" + address,
                                     device / "scsi_generic" / node / "device");
        fs::create_directory_symlink(
            fs::relative(device / "scsi_generic" / node, Sys() / "class/scsi_generic"),
            Sys() / "class/scsi_generic" / node);
        MakeNode(Dev() / node, mode);
    }

    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream(file) << text << '\n';
    }

    // Open to all to read, as /sys and /dev are.
    void OpenToOthers() const {
        fs::permissions(folder_.Path(), fs::perms(0755));
        for (const auto& entry : fs::recursive_directory_iterator(folder_.Path())) {
            if (entry.is_directory() && !entry.is_symlink()) {
                fs::permissions(entry.path(), fs::perms(0755));
            }
        }
    }

private:
    static void MakeNode(const fs::path& node, fs::perms mode) {
        fs::create_directories(node.parent_path());
        std::ofstream(node).put('\0');
        fs::permissions(node, mode);
    }

    TestPaths::ScopedTempDir folder_;
};

constexpr auto kOpen = fs::perms(0666);
constexpr auto kRootOnly = fs::perms(0600);

TEST(CAttachedScannerList, FindsTheMakersUsbScannersWithTheirNodesAndSerialNumbers) {
    FakeSysfs sysfs;
    sysfs.AddUsb("1-10", "2e6b", "0118", 1, 12, "HX000012", kOpen);
    sysfs.AddUsb("1-4.2", "2e6a", "0118", 1, 4, "HX000004", kOpen);
    // Not the scanner: another product of the maker, another maker's device, a hub, an
    // interface, a root hub.
    sysfs.AddUsb("1-5", "2e6a", "0119", 1, 5, "", kOpen);
    sysfs.AddUsb("1-6", "04b8", "0118", 1, 6, "", kOpen);
    fs::create_directories(sysfs.Sys() / "bus/usb/devices/1-4:1.0");
    FakeSysfs::Write(sysfs.Sys() / "bus/usb/devices/1-4:1.0/idVendor", "2e6a");
    fs::create_directories(sysfs.Sys() / "bus/usb/devices/usb1");

    const auto found = sysfs.List().FindUsb();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].busPath, "1-4.2");  // by number: 4 before 10
    EXPECT_EQ(found[0].node, (sysfs.Dev() / "bus/usb/001/004").string());
    EXPECT_EQ(found[0].vendorId, 0x2E6A);
    EXPECT_EQ(found[0].productId, 0x0118);
    EXPECT_EQ(found[0].serial, "HX000004");
    EXPECT_EQ(found[0].vendor, "NORVEL");
    EXPECT_EQ(found[0].mayOpen, std::optional<bool>(true));
    // USB keeps no revision: which program runs is not known without asking the scanner.
    EXPECT_EQ(found[0].program, AttachedScanner::Program::Unknown);
    EXPECT_EQ(found[1].busPath, "1-10");
    EXPECT_EQ(found[1].vendorId, 0x2E6B);
    EXPECT_EQ(found[1].node, (sysfs.Dev() / "bus/usb/001/012").string());
}

TEST(CAttachedScannerList, TellsTheBootProgramFromTheRevisionTheKernelRead) {
    FakeSysfs sysfs;
    sysfs.AddSg("sg3", "pci0000:00/0000:00:1f.2/host3/target3:0:0", "3:0:0:0", "NORVEL", "HXD-118",
                "B1.0", kOpen);
    sysfs.AddSg("sg1", "pci0000:00/0000:00:1f.2/host1/target1:0:0", "1:0:0:0", "NORVEL", "HXD-118",
                "1.20", kOpen);
    sysfs.AddSg("sg0", "pci0000:00/0000:00:1f.2/host0/target0:0:0", "0:0:0:0", "ATA", "Samsung SSD",
                "1B6Q", kOpen);
    const auto found = sysfs.List().FindScsiGeneric();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].node, (sysfs.Dev() / "sg1").string());
    EXPECT_EQ(found[0].busPath, "1:0:0:0");
    EXPECT_EQ(found[0].revision, "1.20");
    EXPECT_EQ(found[0].program, AttachedScanner::Program::Normal);
    EXPECT_FALSE(found[0].vendorId.has_value());
    EXPECT_EQ(found[0].serial, "");
    EXPECT_EQ(found[1].busPath, "3:0:0:0");
    EXPECT_EQ(found[1].program, AttachedScanner::Program::Boot);
}

TEST(CAttachedScannerList, AScsiGenericNodeBehindUsbCarriesTheUsbIdsAndSerialNumber) {
    FakeSysfs sysfs;
    sysfs.AddUsb("2-1", "2e6a", "0118", 2, 3, "HX000777", fs::perms::none);
    sysfs.AddSg("sg4", "pci0000:00/0000:00:14.0/usb1/2-1/2-1:1.0/host4/target4:0:0", "4:0:0:0",
                "NORVEL", "HXD-118", "1.20", kOpen);
    const auto found = sysfs.List().Find();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].link, AttachedScanner::Link::Usb);
    // The USB device's node is not there (a kernel driver holds it): nothing to say.
    EXPECT_FALSE(found[0].mayOpen.has_value());
    EXPECT_EQ(found[1].link, AttachedScanner::Link::ScsiGeneric);
    EXPECT_EQ(found[1].vendorId, 0x2E6A);
    EXPECT_EQ(found[1].serial, "HX000777");
}

// What a device says about itself is its own choice: a serial number with terminal control
// characters is shown harmlessly, an id that is not four hex digits is not the scanner's, a
// bus or device number that is not a number makes no node path.
TEST(CAttachedScannerList, StringsFromTheDeviceCannotSteerTheTerminalOrThePath) {
    FakeSysfs sysfs;
    sysfs.AddUsb("1-2", "2e6a", "0118", 1, 2,
                 "HX\x1b]0;pwned\x07"
                 "1",
                 kOpen);
    sysfs.AddUsb("1-3", "2e6g", "0118", 1, 3, "", kOpen);
    sysfs.AddUsb("1-7", "2e6a", "0118", 1, 7, "", kOpen);
    FakeSysfs::Write(sysfs.Sys() / "devices/pci0000:00/0000:00:14.0/usb1/1-7/devnum", "../../x");
    const auto found = sysfs.List().FindUsb();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].serial, "HX?]0;pwned?1");
    EXPECT_EQ(found[1].busPath, "1-7");
    EXPECT_EQ(found[1].node, "");
    EXPECT_FALSE(found[1].mayOpen.has_value());
}

TEST(CAttachedScannerList, NoSysfsAtAllIsAnEmptyList) {
    TestPaths::ScopedTempDir folder;
    EXPECT_TRUE(
        CAttachedScannerList({folder.Path() / "none", folder.Path() / "none"}).Find().empty());
}

// Root may open every node, so whether a user may is asked as someone else.
TEST(CAttachedScannerList, SaysWhichNodesThisUserMayOpenWithoutOpeningThem) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to ask as another user";
    }
    FakeSysfs sysfs;
    sysfs.AddUsb("1-1", "2e6a", "0118", 1, 2, "", kOpen);
    sysfs.AddUsb("1-2", "2e6a", "0118", 1, 3, "", kRootOnly);
    sysfs.AddSg("sg0", "pci0000:00/0000:00:1f.2/host0/target0:0:0", "0:0:0:0", "NORVEL", "HXD-118",
                "1.20", kRootOnly);
    sysfs.OpenToOthers();
    const auto lines = LinesAsNobody([&] {
        std::vector<std::string> out;
        for (const auto& scanner : sysfs.List().Find()) {
            out.push_back(scanner.busPath + (*scanner.mayOpen ? " may" : " may not"));
        }
        return out;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"1-1 may", "1-2 may not", "0:0:0:0 may not"}));
}

}  // namespace
