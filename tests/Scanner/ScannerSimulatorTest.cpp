#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "commands/CServiceData.h"
#include "scan/CMessageString.h"
#include "sim/CDeviceSelection.h"
#include "sim/CSimScanner.h"
#include "support/ScriptedTransport.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

namespace {

// The scanner object in front of a simulated HXD-118 that the test configures. The still-
// image transport never opens, so the object connects through the ASPI side.
class ScannerOnSimulator : public ::testing::Test {
protected:
    void Start(const std::string& configJson = "{}") {
        const auto configFile = folder_.Path() / "config.json";
        std::ofstream(configFile) << configJson;
        SimOptions options;
        options.resetDelay = std::chrono::milliseconds(5);
        sim_ = std::make_unique<CSimScanner>(folder_.Path() / "state", configFile, options);
        auto stillImage = std::make_unique<ScriptedTransport>();
        stillImage->SetOpenResult(false);
        scanner_ = std::make_unique<CScannerCorvid>(
            std::move(stillImage), std::make_unique<SimCommandObject>(*sim_, "ASPI HXD-118"));
        scanner_->SetDeviceNames({"STI\\NORVEL HXD-118 USB"});
        ASSERT_TRUE(scanner_->Open(0u));
    }

    CScannerCorvid& Scanner() { return *scanner_; }

    TestPaths::ScopedTempDir folder_;
    std::unique_ptr<CSimScanner> sim_;
    std::unique_ptr<CScannerCorvid> scanner_;
};

TEST_F(ScannerOnSimulator, ConnectsInAspiModeAndIdentifiesNormalFirmware) {
    Start(R"({"identity": {"revision": "1.20"}})");
    EXPECT_EQ(Scanner().ActiveTransport(), CScanner::Transport::Aspi);
    EXPECT_EQ(Scanner().DeviceName(), "ASPI HXD-118");
    EXPECT_FALSE(Scanner().IsBootMode());
    EXPECT_EQ(Scanner().FirmwareRevision(), "1.20");
    EXPECT_EQ(Scanner().ModelLabel(), "HXD-118");
    EXPECT_EQ(Scanner().ProductLabel(), "HXD-118");
    EXPECT_NE(Scanner().baseResolutionX, 0);
    EXPECT_NE(Scanner().maxWidth, 0u);
    EXPECT_EQ(Scanner().xResolution, 600);
    EXPECT_GT(Scanner().MaxWidth(), 0);
}

TEST_F(ScannerOnSimulator, IdentifiesTheBootProgramAfterChangingBootMode) {
    Start();
    Scanner().ChangeBootMode();
    Scanner().Identify(0);
    EXPECT_TRUE(Scanner().IsBootMode());
    EXPECT_EQ(Scanner().FirmwareRevision().substr(0, 1), "B");
    EXPECT_EQ(Scanner().maxWidth, 0u);  // settings stay cleared in the boot program
    EXPECT_NE(Scanner().GetFlashMap(), nullptr);
}

TEST_F(ScannerOnSimulator, HardwareErrorNamesTheFailingUnit) {
    Start(R"({"faults": [{"kind": "hardwareError", "command": "0x00", "code": "0x0E20",
                           "use": 2}]})");
    try {
        Scanner().TestUnitReady();  // the first use was identification's
        ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Text(), "Scanner hardware problem. - Main Motor Error");
    }
    EXPECT_NO_THROW(Scanner().TestUnitReady());
}

// The whole path: the transports the front ends get for the simulated scanner.
TEST(ScannerOnSimulatedDevices, StillImageFirstThenAspiWhenNoStillImageNameMatches) {
    struct Case {
        std::vector<std::string> names;
        CScanner::Transport transport;
        std::string deviceName;
    };
    const Case cases[] = {
        {{"STI\\NORVEL HXD-118 USB", "ASPI\\NORVEL  HXD-118"},
         CScanner::Transport::StillImage,
         "STI\\NORVEL HXD-118 USB"},
        {{"ASPI\\NORVEL  HXD-118"}, CScanner::Transport::Aspi, "NORVEL  HXD-118"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceName);
        TestPaths::ScopedTempDir folder;
        CDeviceSelection::Options options;
        options.kind = CDeviceSelection::Kind::Sim;
        options.simState = folder.Path() / "state";
        CDeviceSelection::Transports transports = CDeviceSelection::Create(options);
        CScannerCorvid scanner(std::move(transports.stillImage), std::move(transports.aspi));
        scanner.SetDeviceNames(c.names);
        ASSERT_TRUE(scanner.Open(0u));
        EXPECT_EQ(scanner.ActiveTransport(), c.transport);
        EXPECT_EQ(scanner.DeviceName(), c.deviceName);
        EXPECT_EQ(scanner.ModelLabel(), "HXD-118");
        EXPECT_FALSE(scanner.IsBootMode());
        EXPECT_NO_THROW(scanner.TestUnitReady());
        scanner.Close();
    }
}

}  // namespace
