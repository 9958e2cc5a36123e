/*
 * Checks CMainWindowLogic, the rules behind the main window, both through static helpers and on a
 * simulated scanner. It covers which buttons each user level sees, the status line text, what
 * Refresh and ClearCounters do and how the sensor monitor start writes ini LED values. It also
 * covers the About lines and which device-change notices count and how long they pause. Button
 * captions are compared as sorted lists so order does not matter.
 */
#include "app/CMainWindowLogic.h"

#include <algorithm>

#include "Scanner/ScannerFixture.h"
#include "base/UserLevel.h"
#include "commands/CServiceData.h"

namespace {

using Button = CMainWindowLogic::Button;

// Sorted so the comparison ignores the order VisibleButtons returns.
std::vector<std::string> Captions(UserLevel level) {
    std::vector<std::string> captions;
    for (Button b : CMainWindowLogic::VisibleButtons(level)) {
        captions.push_back(CMainWindowLogic::Caption(b));
    }
    std::sort(captions.begin(), captions.end());
    return captions;
}

// Service, NoKey and Checker see only the common nine captions, and each higher level adds its
// own; the ampersand in a caption marks its access key.
TEST(MainWindowButtons, EachLevelShowsTheCommonNineAndItsOwn) {
    const std::vector<std::string> common = {"&Registration Adjustment...",
                                             "&Firm Load...",
                                             "&Close",
                                             "A&bout...",
                                             "&Dcon Check...",
                                             "Check De&vice...",
                                             "Co&unter",
                                             "&Manual Adjust...",
                                             "Health(&K)..."};
    struct Case {
        UserLevel level;
        std::vector<std::string> extra;
    };
    const std::vector<Case> cases = {
        {UserLevel::Service, {}},
        {UserLevel::NoKey, {}},
        {UserLevel::Checker, {}},
        {UserLevel::SensorMonitor, {"CM&OS Monitor..."}},
        {UserLevel::Factory, {"CM&OS Monitor...", "ADCo&n...", "&Hardware...", "C&lear"}},
        // The administrator also gets the engineering windows.
        {UserLevel::Administrator,
         {"CM&OS Monitor...", "ADCo&n...", "&Hardware...", "&Test Scan ", "Imprint R&egistration",
          "Anapro Adjustment(&J) ...", "DFD Adju&stment", "Document Sensor &Adjustment...",
          "Re&gist Data..."}},
    };
    for (const Case& c : cases) {
        // The expected list is the common nine plus the level's extras, sorted the same way as
        // Captions.
        std::vector<std::string> expected = common;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Captions(c.level), expected) << "level " << LevelNumber(c.level);
    }
}

// Exactly eight spaces separate the identification text from "Serial No : ", and an empty serial
// leaves the text as given.
TEST(MainWindowStatusLine, SerialFollowsAfterEightBlanksOnlyWhenPresent) {
    EXPECT_EQ(CMainWindowLogic::StatusLine("NORVEL  HXD-118         1.20", "SN42"),
              "NORVEL  HXD-118         1.20        Serial No : SN42");
    EXPECT_EQ(CMainWindowLogic::StatusLine("NORVEL  HXD-118         1.20", ""),
              "NORVEL  HXD-118         1.20");
}

class MainWindowOnSimulator : public scanner_test::ScannerOnSimulator {};

TEST_F(MainWindowOnSimulator, RefreshShowsCountAndSerialAndZeroInBootMode) {
    Start(R"({"serial": "SN-7", "counters": {"4": 4321}})");
    // Refresh reads the count and serial from the scanner. After switching to the boot program and
    // identifying again, the count shows "0" and the serial part is left off.
    auto status = CMainWindowLogic::Refresh(Scanner());
    EXPECT_EQ(status.totalCount, "4321");
    EXPECT_EQ(status.statusLine, Scanner().IdentificationText() + "        Serial No : SN-7");

    Scanner().ChangeBootMode();
    Scanner().Identify(0);
    status = CMainWindowLogic::Refresh(Scanner());
    EXPECT_EQ(status.totalCount, "0");
    EXPECT_EQ(status.statusLine, Scanner().IdentificationText()) << "no serial in boot mode";
}

TEST_F(MainWindowOnSimulator, ClearZeroesTheCounters) {
    Start(R"({"serial": "SN-7", "counters": {"4": 4321, "28": 3, "88": 9}})");
    // Counters at offsets 4 and 88 read zero afterwards, while the serial stays.
    EXPECT_EQ(CMainWindowLogic::ClearCounters(Scanner()), 0);
    CServiceData page;
    Scanner().ReadServiceData(page);
    EXPECT_EQ(page.TotalCount(), 0u);
    EXPECT_EQ(page.Get32(88), 0u);
    EXPECT_EQ(Scanner().ReadSerialNumber(), "SN-7");
}

TEST_F(MainWindowOnSimulator, SensorMonitorStartSendsTheLedValuesOfTheIni) {
    Start();
    Scanner().ReadAdjustmentData();
    const std::uint16_t backBlue = Scanner().Record().workingLeds[1].Blue;
    // Answers Front.Red and Back.Green in section DUNLINS and returns the fallback for every other
    // key.
    const auto readIni = [](const std::string& section, const std::string& key, int fallback) {
        if (section == "DUNLINS" && key == "Front.Red") return 321;
        if (section == "DUNLINS" && key == "Back.Green") return 654;
        return fallback;
    };
    ASSERT_FALSE(CMainWindowLogic::PrepareSensorMonitor(Scanner(), readIni));
    // The front red is zeroed in the local record and then re-read, so 321 can only come from what
    // PrepareSensorMonitor sent to the scanner.
    Scanner().Record().workingLeds[0].Red = 0;
    Scanner().ReadAdjustmentData();
    EXPECT_EQ(Scanner().Record().workingLeds[0].Red, 321);
    EXPECT_EQ(Scanner().Record().workingLeds[1].Green, 654);
    EXPECT_EQ(Scanner().Record().workingLeds[1].Blue, backBlue);
}

}  // namespace

#include "app/AboutText.h"

namespace {

TEST(AboutLines, VersionAfterTheTemplateAndCopyrightWordsRemoved) {
    EXPECT_EQ(AboutText::ProductLine("HXD-118 Tool Version", "0.1.0"),
              "HXD-118 Tool Version 0.1.0");
    EXPECT_EQ(AboutText::LegalLine("Copyright (C) 2026 Norvel"), "(C) 2026 Norvel");
    EXPECT_EQ(AboutText::LegalLine(" COPYRIGHT CopyRight 2026 "), "2026");
    EXPECT_EQ(AboutText::LegalLine("Copyright"), "");
}

}  // namespace

namespace {

// Only the value 7 gives a pause of 1500 ms; the other values tried get none.
TEST(MainWindowDeviceChange, OnlyNodesChangedPauses) {
    EXPECT_EQ(CMainWindowLogic::DeviceChangeDelay(7), std::chrono::milliseconds(1500));
    for (int other : {0, 0x8000, 0x8004, 0x18}) {
        EXPECT_EQ(CMainWindowLogic::DeviceChangeDelay(other), std::chrono::milliseconds(0));
    }
}

// Names match without regard to case. A name counts when it ends with the interface class of the
// first case, or when it names the maker's device under another class. The fifth name has that
// class only in the middle and does not count, and neither does an empty name.
TEST(MainWindowDeviceChange, OnlyImageInterfacesAndTheMakersDevicesCount) {
    const struct {
        const char* name;
        bool counts;
    } cases[] = {
        {"\\\\?\\USB#VID_2E6A&PID_0118#SIM1#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", true},
        // Names are compared without regard to case.
        {"\\\\?\\usb#vid_04b8&pid_0142#x#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", true},
        // The maker's device under another interface class (its boot program, say).
        {"\\\\?\\USB#VID_2E6B&PID_0119#B1#{A5DCBF10-6530-11D2-901F-00C04FB951ED}", true},
        {"\\\\?\\USB#VID_0781&PID_5567#4C53#{A5DCBF10-6530-11D2-901F-00C04FB951ED}", false},
        // The image class must end the name, not merely appear in it.
        {"\\\\?\\USB#VID_046D&PID_C077#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}#{884B96C3}", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMainWindowLogic::CountsAsDeviceChange(c.name), c.counts) << c.name;
    }
}

}  // namespace
