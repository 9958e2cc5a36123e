#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CUmockdevScannerBed.h"
#include "platform/CScannerAccessProbe.h"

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
void CloseTheNodesToOthers(const fs::path& root) {
    // udev monitors bind their sockets in the testbed's folder.
    fs::permissions(root, fs::perms(01777));
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink()) {
            continue;
        }
        if (entry.is_directory()) {
            fs::permissions(entry.path(), fs::perms(0755));
        } else if (entry.is_socket()) {
            // The testbed's uevent and ioctl sockets, which libusb and udev talk to.
            fs::permissions(entry.path(), fs::perms(0777));
        }
    }
    for (const char* node : {CUmockdevScannerBed::kUsbNode, CUmockdevScannerBed::kSgNode}) {
        fs::permissions(root / fs::path(node).relative_path(), fs::perms(0600));
    }
}

// The probe's answer as the unprivileged user nobody, in a child process.
std::vector<std::string> ProbeAsNobody() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        std::string lines;
        for (const auto& place : CScannerAccessProbe().Inaccessible(true, true)) {
            lines += place + '\n';
        }
        const bool written =
            ::write(ends[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(ends[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> places;
    std::size_t start = 0, end;
    while ((end = output.find('\n', start)) != std::string::npos) {
        places.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return places;
}

TEST(UmockdevAccess, AScannerClosedToTheUserIsNamedOnUsbAndScsiGeneric) {
    CUmockdevScannerBed bed;
    AddScsiIdentification(bed.Root());
    // Whoever may open it has no access problem.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to close the nodes to another user";
    }
    EXPECT_TRUE(CScannerAccessProbe().Inaccessible(true, true).empty());
    CloseTheNodesToOthers(bed.Root());
    EXPECT_EQ(ProbeAsNobody(), (std::vector<std::string>{"USB 1-1", "/dev/sg0"}));
}

}  // namespace
