/*
 * Checks the error text when no scanner can be opened. A scanner can be attached yet closed to
 * this user: then the message adds where it is and what to do about the udev rules file. When
 * nothing is closed, the plain message stays as it was. The environment's findInaccessibleScanners
 * callback stands in for the search of attached devices and records which buses it was asked
 * about.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CtlRunner.h"
#include "support/TestPaths.h"

// A scanner that is attached but closed to this user: after "No Devices Found." the command
// says so, where the scanner is and which udev rules file gives access, then what it searched.
namespace {

TEST(CtlNotAccessible, NoDevicesFoundNamesTheClosedScannerAndTheRulesFile) {
    const TestPaths::ScopedTempDir folder;
    // The rules file lives in a temporary folder, so each case can create it or leave it absent.
    const auto rules = folder.Path() / "70-hxd118.rules";
    struct Case {
        const char* device;
        bool rulesInstalled;
        std::pair<bool, bool> asked;  // USB, SCSI generic
        const char* says;
    };
    // Each case gives the device kind, whether the rules file exists, the buses the search must be
    // asked about, and the advice expected. An sti device searches USB and SCSI generic; an aspi
    // device searches SCSI generic only.
    const Case cases[] = {
        {"sti", false, {true, true}, "is not installed: install it"},
        {"sti", true, {true, true}, "unplug the scanner and plug it in again; a remote login"},
        {"aspi", false, {false, true}, "is not installed: install it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.rulesInstalled ? " with rules" : ""));
        // Removing the file first keeps one case's rules file from leaking into the next.
        std::filesystem::remove(rules);
        if (c.rulesInstalled) {
            std::ofstream(rules) << "# rules\n";
        }
        std::vector<std::pair<bool, bool>> asked;
        CCtlEnvironment environment;
        environment.udevRulesFile = rules;
        // The returned names must appear joined by ", " inside the parentheses of the message.
        environment.findInaccessibleScanners = [&asked](bool usb, bool scsiGeneric) {
            asked.emplace_back(usb, scsiGeneric);
            return std::vector<std::string>{"USB 1-4", "/dev/sg2"};
        };
        const CtlRun run = RunCtl({"--device", c.device, "--json", "identify"}, environment);
        EXPECT_EQ(run.status, 1);
        const std::string expectedStart =
            "No Devices Found.\nA scanner is attached, but this user may not open it (USB 1-4, "
            "/dev/sg2). The udev rules file " +
            rules.string();
        // rfind with position 0 checks that the message starts with this text.
        EXPECT_EQ(run.err.rfind(expectedStart, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\nSearched: "), std::string::npos) << run.err;
        EXPECT_NE(run.Json()["error"]["hint"].get<std::string>().find(rules.string()),
                  std::string::npos);
        // The search must be asked exactly once, with the buses the device kind uses.
        EXPECT_EQ(asked, (std::vector<std::pair<bool, bool>>{c.asked}));
    }
}

TEST(CtlNotAccessible, NothingClosedLeavesTheMessageAsItWas) {
    CCtlEnvironment environment;
    environment.udevRulesFile = "/nonexistent/70-hxd118.rules";
    // An empty list means no closed scanner, so the message must not mention udev at all.
    environment.findInaccessibleScanners = [](bool, bool) { return std::vector<std::string>{}; };
    const CtlRun run = RunCtl({"--device", "sti", "identify"}, environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("No Devices Found.\nSearched: USB", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("udev"), std::string::npos) << run.err;
}

}  // namespace
