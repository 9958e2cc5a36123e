#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CUmockdevScannerBed.h"
#include "platform/CScannerAccessProbe.h"
#include "support/AsNobody.h"

// The scanner attached as a machine without the udev rules leaves it: its USB and SCSI
// generic nodes belong to root alone. A user then finds it through libusb and sysfs but may
// not open it, and the probe says where it is.
namespace {

namespace fs = std::filesystem;

// The scanner's SCSI device with its identification, as the kernel shows it beside the sg node.
void AddScsiIdentification(const fs::path& root) {
    const fs::path scsiDevice =
        root / "sys/devices/pci0000:00/0000:00:1f.2/host0/target0:0:0/0:0:0:0";
    std::ofstream(scsiDevice / "vendor") << "NORVEL  \n";
    std::ofstream(scsiDevice / "model") << "HXD-118         \n";
    std::error_code ignored;
    fs::create_directory_symlink("../../../0:0:0:0", scsiDevice / "scsi_generic/sg0/device",
                                 ignored);
}

// The testbed is open to every user to read, as /sys and /dev are; the nodes are not.
void CloseTheNodesToOthers(const CUmockdevScannerBed& bed) {
    bed.OpenToOtherUsers();
    const fs::path& root = bed.Root();
    for (const char* node : {CUmockdevScannerBed::kUsbNode, CUmockdevScannerBed::kSgNode}) {
        fs::permissions(root / fs::path(node).relative_path(), fs::perms(0600));
    }
}

// The probe's answer as the unprivileged user nobody, in a child process.
std::vector<std::string> ProbeAsNobody() {
    return LinesAsNobody([] { return CScannerAccessProbe().Inaccessible(true, true); });
}

TEST(UmockdevAccess, AScannerClosedToTheUserIsNamedOnUsbAndScsiGeneric) {
    CUmockdevScannerBed bed;
    AddScsiIdentification(bed.Root());
    // Whoever may open it has no access problem.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to close the nodes to another user";
    }
    EXPECT_TRUE(CScannerAccessProbe().Inaccessible(true, true).empty());
    CloseTheNodesToOthers(bed);
    EXPECT_EQ(ProbeAsNobody(), (std::vector<std::string>{"USB 1-1", "/dev/sg0"}));
}

}  // namespace
