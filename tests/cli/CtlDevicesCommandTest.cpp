/*
 * Tests "hxd118ctl devices" against scanner lists the test builds itself. The Usb and Sg helpers
 * fill in AttachedScanner records, and Seeing wraps them in a CCtlEnvironment. In that
 * environment, listing returns the given scanners and any search for a scanner to open fails the
 * test. The tests check the text and JSON output, their order (USB, then SCSI generic, then the
 * simulated scanner), the access hint and the exit status.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/CtlRunner.h"
#include "support/TestPaths.h"

// hxd118ctl devices over a list of attached scanners the test gives: what it says of each,
// the udev hint for those closed to the user, and its exit status.
namespace {

// The device node, vendor and product ids and the names are fixed; only the bus path, the right to
// open and the serial vary. An empty serial comes out as null in the JSON.
AttachedScanner Usb(const std::string& busPath, bool mayOpen, const std::string& serial) {
    AttachedScanner scanner;
    scanner.link = AttachedScanner::Link::Usb;
    scanner.busPath = busPath;
    scanner.node = "/dev/bus/usb/001/004";
    scanner.vendorId = 0x2E6A;
    scanner.productId = 0x0118;
    scanner.vendor = "NORVEL";
    scanner.product = "HXD-118";
    scanner.serial = serial;
    scanner.mayOpen = mayOpen;
    return scanner;
}

// The program is taken from the revision: a revision starting with 'B' means the boot program, so
// "B1.0" gives Boot and "1.20" gives Normal. No vendor or product id is set, and the JSON shows
// them as null.
AttachedScanner Sg(const std::string& node, const std::string& revision, bool mayOpen) {
    AttachedScanner scanner;
    scanner.link = AttachedScanner::Link::ScsiGeneric;
    scanner.busPath = "2:0:0:0";
    scanner.node = node;
    scanner.vendor = "NORVEL";
    scanner.product = "HXD-118";
    scanner.revision = revision;
    scanner.program =
        revision[0] == 'B' ? AttachedScanner::Program::Boot : AttachedScanner::Program::Normal;
    scanner.mayOpen = mayOpen;
    return scanner;
}

CCtlEnvironment Seeing(std::vector<AttachedScanner> scanners, const std::filesystem::path& rules) {
    CCtlEnvironment environment;
    environment.udevRulesFile = rules;
    // The lambda copies the vector, so each call returns the same list.
    environment.listAttachedScanners = [scanners] { return scanners; };
    // The device list never needs the scanner: a connect would fail the test.
    environment.findInaccessibleScanners = [](bool, bool) -> std::vector<std::string> {
        ADD_FAILURE() << "the device list searched for a scanner to open";
        return {};
    };
    return environment;
}

TEST(CtlDevices, NamesEachScannerItsRightsAndProgramThenTheSimulatedOne) {
    const TestPaths::ScopedTempDir folder;
    const auto rules = folder.Path() / "70-hxd118.rules";
    const CtlRun run = RunCtl(
        {"devices"}, Seeing({Usb("1-4", true, "HX000004"), Sg("/dev/sg2", "B1.0", false)}, rules));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* part :
         {"USB 1-4: NORVEL HXD-118", "USB id:      2e6a:0118", "Serial:      HX000004",
          "/dev/bus/usb/001/004, this user may open it",
          "SCSI generic 2:0:0:0: NORVEL HXD-118 B1.0", "/dev/sg2, this user may NOT open it",
          "boot program: only a firmware load works", "--device aspi", "Simulated scanner",
          "hxd118ctl --device sim COMMAND",
          // The hint "No Devices Found." gives, for the closed one only.
          "this user may not open it (/dev/sg2). The udev rules file"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part << " missing from:\n" << run.out;
    }
    // The order is checked by comparing where each heading first appears in the output.
    EXPECT_LT(run.out.find("USB 1-4"), run.out.find("SCSI generic"));
    EXPECT_LT(run.out.find("SCSI generic"), run.out.find("Simulated scanner"));
}

TEST(CtlDevices, JsonGivesEveryFieldAndNullForWhatIsNotKnown) {
    const TestPaths::ScopedTempDir folder;
    const CtlRun run = RunCtl(
        {"--json", "devices"},
        Seeing({Usb("1-4", false, ""), Sg("/dev/sg2", "1.20", true)}, folder.Path() / "rules"));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = run.Json();
    // Three entries come out: the two given scanners and the simulated one, which is always
    // appended.
    ASSERT_EQ(json["scanners"].size(), 3u);
    const auto& usb = json["scanners"][0];
    EXPECT_EQ(usb["link"], "usb");
    EXPECT_EQ(usb["bus_path"], "1-4");
    // The ids come out as four lowercase hex digits: 0x2E6A becomes "2e6a".
    EXPECT_EQ(usb["vendor_id"], "2e6a");
    EXPECT_EQ(usb["product_id"], "0118");
    EXPECT_TRUE(usb["serial"].is_null());
    EXPECT_EQ(usb["may_open"], false);
    EXPECT_TRUE(usb["program"].is_null());
    EXPECT_EQ(usb["device_option"], "sti");
    const auto& sg = json["scanners"][1];
    EXPECT_EQ(sg["link"], "scsi_generic");
    EXPECT_EQ(sg["program"], "normal");
    EXPECT_EQ(sg["revision"], "1.20");
    EXPECT_TRUE(sg["vendor_id"].is_null());
    EXPECT_EQ(json["scanners"][2]["link"], "sim");
    EXPECT_EQ(json["scanners"][2]["device_option"], "sim");
    // Only the USB scanner is closed here, so the hint names it by its bus path.
    EXPECT_NE(json["access_hint"].get<std::string>().find("(USB 1-4)"), std::string::npos);
}

// As "lsusb -d" does, so that a script can ask whether a scanner is attached; the simulated
// scanner is listed all the same.
TEST(CtlDevices, NoScannerAttachedEndsWithStatusOneAndStillOffersTheSimulatedOne) {
    const TestPaths::ScopedTempDir folder;
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"devices"};
        if (json) {
            args.insert(args.begin(), "--json");
        }
        const CtlRun run = RunCtl(args, Seeing({}, folder.Path() / "rules"));
        // With no scanner attached the status is 1 in both modes, while the simulated scanner is
        // still listed.
        EXPECT_EQ(run.status, 1);
        if (json) {
            EXPECT_EQ(run.Json()["scanners"].size(), 1u);
            EXPECT_TRUE(run.Json()["access_hint"].is_null());
        } else {
            EXPECT_NE(run.out.find("No HXD-118 is attached"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("--device sim"), std::string::npos) << run.out;
        }
    }
    // An extra argument makes devices a usage error with status 2.
    EXPECT_EQ(RunCtl({"devices", "extra"}, Seeing({}, folder.Path() / "rules")).status, 2);
}

}  // namespace
