#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/CScannerAccessProbe.h"
#include "support/AsNobody.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// A sysfs and /dev of SCSI generic nodes: sg0 a disk, sg1 and sg2 scanners (sg2 open to
// everyone), sg3 a scanner the user may not open.
struct SgMachine {
    TestPaths::ScopedTempDir root;
    CScannerAccessProbe::Places places;

    SgMachine() {
        places.sysfs = root.Path() / "sys";
        places.dev = root.Path() / "dev";
        fs::create_directories(places.dev);
        Node("sg0", "ATA     ", "Samsung SSD 870 ", 0600);
        Node("sg1", "NORVEL  ", "HXD-118         ", 0600);
        Node("sg2", "NORVEL  ", "HXD-118         ", 0666);
        Node("sg3", "NORVEL  ", "HXD-118 USB     ", 0000);
        // The folders must be open to the unprivileged user the probe runs as.
        for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
            if (entry.is_directory()) {
                fs::permissions(entry.path(), fs::perms(0755));
            }
        }
        fs::permissions(root.Path(), fs::perms(0755));
    }

    void Node(const std::string& name, const std::string& vendor, const std::string& model,
              int mode) {
        const fs::path device = places.sysfs / "class" / "scsi_generic" / name / "device";
        fs::create_directories(device);
        std::ofstream(device / "vendor") << vendor << '\n';
        std::ofstream(device / "model") << model << '\n';
        std::ofstream(places.dev / name) << "";
        fs::permissions(places.dev / name, fs::perms(mode));
    }
};

// Runs the probe as a user without privileges: root opens every node, so a root test bed
// drops to nobody in a child, where the kernel checks the modes as it would for the user.
std::vector<std::string> ProbeAsUser(const CScannerAccessProbe::Places& places) {
    const auto probe = [&] { return CScannerAccessProbe(places).InaccessibleScsiGeneric(); };
    return ::geteuid() == 0 ? LinesAsNobody(probe) : probe();
}

TEST(CScannerAccessProbe, FindsTheScannerNodesTheUserMayNotOpen) {
    const SgMachine machine;
    // sg0 is closed too, but it is a disk; sg2 is the scanner anyone may open.
    EXPECT_EQ(ProbeAsUser(machine.places),
              (std::vector<std::string>{(machine.places.dev / "sg1").string(),
                                        (machine.places.dev / "sg3").string()}));
}

TEST(CScannerAccessProbe, AMissingNodeOrSysfsIsNoAccessProblem) {
    SgMachine machine;
    fs::remove(machine.places.dev / "sg1");
    fs::remove(machine.places.dev / "sg3");
    EXPECT_TRUE(ProbeAsUser(machine.places).empty());
    machine.places.sysfs = machine.root.Path() / "no-sysfs";
    EXPECT_TRUE(CScannerAccessProbe(machine.places).InaccessibleScsiGeneric().empty());
}

TEST(CScannerAccessProbe, TheExplanationNamesThePlacesAndWhetherTheRulesAreInstalled) {
    const TestPaths::ScopedTempDir folder;
    const fs::path rules = folder.Path() / "70-hxd118.rules";
    EXPECT_EQ(CScannerAccessProbe::Explanation({}, rules), "");
    const std::string missing = CScannerAccessProbe::Explanation({"USB 1-4", "/dev/sg3"}, rules);
    EXPECT_EQ(missing,
              "A scanner is attached, but this user may not open it (USB 1-4, /dev/sg3). The "
              "udev rules file " +
                  rules.string() +
                  ", which gives it to the user logged in at this computer, is not installed: "
                  "install it (the hxd118tool package does), then unplug the scanner and plug "
                  "it in again.");
    std::ofstream(rules) << "\n";
    const std::string installed = CScannerAccessProbe::Explanation({"USB 1-4"}, rules);
    EXPECT_NE(installed.find("(USB 1-4). The udev rules file " + rules.string() + " gives it"),
              std::string::npos)
        << installed;
    EXPECT_NE(installed.find("a remote login gets no access"), std::string::npos);
}

}  // namespace
