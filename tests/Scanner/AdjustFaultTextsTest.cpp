// A unit with a fault planted in the simulator makes the procedure that meets it fail with
// its own text, and never report success.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Scanner/adjust/CAdjustDataWriter.h"
#include "Scanner/adjust/CDokotaiAdjustment.h"
#include "Scanner/adjust/CDoubleFeedAdjustment.h"
#include "Scanner/adjust/CSensorAdjustment.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "device/CCmdError.h"
#include "scan/CMessageString.h"

namespace scanner_test {
namespace {

constexpr CAdjustDataWriter::Waits kTextsNoWaits{std::chrono::milliseconds(0),
                                            std::chrono::milliseconds(0)};

struct PlantedFault {
    const char* name;
    nlohmann::json planted;  // merged into the unit's configuration
    // Answers whether the procedure reported success.
    std::function<bool(CScannerCorvid&, const std::filesystem::path& folder)> run;
    const char* error;   // the command error's text; empty: the procedure raises none
    const char* notice;  // the start of the message shown to the user; empty: none
    const char* logged;  // a line the log must hold; empty: not checked
};

std::ostream& operator<<(std::ostream& out, const PlantedFault& fault) {
    return out << fault.name;
}

class PlantedFaultTexts : public ScannerOnSimulator,
                          public ::testing::WithParamInterface<PlantedFault> {
protected:
    std::vector<std::string> Notices() { return scanner_test::Notices(Scanner()); }
};

TEST_P(PlantedFaultTexts, GiveTheirTextAndNoSuccess) {
    const PlantedFault& fault = GetParam();
    nlohmann::json config = UnitConfig(4);
    config["resetDelayMs"] = 5;
    config.merge_patch(fault.planted);
    StartFresh(config.dump());
    std::string log;
    Scanner().SetLogWriter([&log](const std::string& line) { log += line; });
    Scanner().Acquisition().SetTempFolder(folder_.Path());
    Scanner().SetResolution(300);
    Scanner().samplesPerPixel = 1;
    Scanner().imageComposition = 2;
    Scanner().dataOrder = 16;

    bool succeeded = false;
    std::string error;
    try {
        succeeded = fault.run(Scanner(), folder_.Path());
    } catch (const CCmdError& e) {
        error = e.Text();
    }
    EXPECT_FALSE(succeeded) << "the procedure reported success";
    EXPECT_EQ(error, fault.error);
    const std::vector<std::string> notices = Notices();
    if (*fault.notice != '\0') {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind(fault.notice, 0), 0u) << notices[0];
    } else {
        EXPECT_TRUE(notices.empty());
    }
    if (*fault.logged != '\0') {
        EXPECT_NE(log.find(fault.logged), std::string::npos) << fault.logged;
    }
}

// The LED adjustment's own offset step would stop at the dead column first ("Adjustment
// failed."), so the bit adjustment runs with the values the scanner object starts with.
bool BitAdjustment(CScannerCorvid& s, const std::filesystem::path&) {
    s.BitAdjustment();
    return true;
}

bool ConnectCheck(CScannerCorvid& s, const std::filesystem::path&) {
    s.ConnectCheck();
    return true;
}

bool Dokotai(CScannerCorvid& s, const std::filesystem::path&) {
    return CDokotaiAdjustment(s, kTextsNoWaits).Run() > 0;
}

bool DoubleFeed(CScannerCorvid& s, const std::filesystem::path&) {
    return CDoubleFeedAdjustment(s).Run().completed;
}

bool TryWriteAdjustData(CScannerCorvid& s, const std::filesystem::path& folder) {
    const auto file = folder / "adjust.dat";
    std::ofstream(file, std::ios::binary) << std::string(4096, '\x5A');
    return CAdjustDataWriter(s, kTextsNoWaits).Write(file) > 0;
}

bool Anapro(CScannerCorvid& s, const std::filesystem::path&) {
    s.AdjustLeds();
    s.AdjustAnapro();
    return true;
}

INSTANTIATE_TEST_SUITE_P(
    Units, PlantedFaultTexts,
    ::testing::Values(
        PlantedFault{
            "DarkFrontColumn",
            {{"imaging",
              {{"defects",
                {{"columns",
                  {{{"side", "front"}, {"fromMm", 60.0}, {"toMm", 61.5}, {"dead", true}}}}}}}}},
            BitAdjustment,
            "Black Level Error - Front",
            "",
            "Check Range - Min Error = 0\n"},
        PlantedFault{"BackSensorDisconnected",
                     {{"imaging",
                       {{"defects",
                         {{"disconnectedSegments",
                           {{{"side", "back"}, {"segment", 0}},
                            {{"side", "back"}, {"segment", 1}},
                            {{"side", "back"}, {"segment", 2}}}}}}}}},
                     ConnectCheck,
                     CSensorAdjustment::kBackConnectError,
                     "BACK MIN : ",
                     ""},
        PlantedFault{"NoPaperForDokotai", nlohmann::json::object(), Dokotai, "No paper", "", ""},
        PlantedFault{"NoPaperForDoubleFeed", nlohmann::json::object(), DoubleFeed, "", "Not Paper",
                     ""},
        PlantedFault{"FlashWriteDoesNotStick",
                     {{"faults", {{{"kind", "flashWriteLost"}, {"use", 1}}}}},
                     TryWriteAdjustData,
                     "adjust data file doesn't correspond with read data",
                     "",
                     "write flash OK\r\n"},
        // A hot column that clips the white read keeps every computed gain below the
        // minimum, so the gain loop reaches its pass limit.
        PlantedFault{
            "AnaproGainLimit",
            {{"imaging",
              {{"defects",
                {{"columns",
                  {{{"side", "front"}, {"fromMm", 100.0}, {"toMm", 101.0}, {"offset", 4000}}}}}}}}},
            Anapro,
            "Adjustment failed.",
            "",
            "Gain Adjustment did not settle in"}),
    [](const ::testing::TestParamInfo<PlantedFault>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace scanner_test
