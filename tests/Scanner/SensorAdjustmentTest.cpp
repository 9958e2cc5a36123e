/*
 * Tests the sensor adjustment of CScannerCorvid, first the static ShadingCorrection arithmetic on
 * its own. The rest run on simulated units from UnitConfig: level range checks, the full
 * adjustment sequence, black and white level errors, the connect check and the shading dumps.
 * SensorOnSimulator starts a fresh unit on each call and sends the scanner log into log_ and its
 * profile settings into an in-memory store. That lets a test change a threshold with SetInt and
 * then search the log text. Steps are called in the order the adjustment needs, AdjustLeds and
 * AdjustAnapro before BitAdjustment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Scanner/adjust/CSensorAdjustment.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "base/CMemoryProfileStore.h"
#include "device/CCmdError.h"
#include "scan/CMessageString.h"

namespace scanner_test {
namespace {

// Each case traces (value - black) * coefficient / 256 clipped to 0..4095. For example
// (2100-100)*512/256 = 4000, while a coefficient of 600 gives 4687, and a value below black ends
// at 0. In the fourth case the bits 0xABCD0000 come back unchanged while the low part 356 becomes
// 256.
TEST(ShadingCorrectionTest, CorrectsInPlaceAndKeepsTheUpperBits) {
    struct Case {
        std::uint32_t value, black, coefficient, expected;
    };
    const Case cases[] = {
        {2100, 100, 512, 4000},
        {2100, 100, 600, 4095},  // 4687 clipped
        {50, 100, 512, 0},       // below black
        {0xABCD0000u | 356, 100, 256, 0xABCD0000u | 256},
        // A column that saw almost no white gets a huge coefficient; its product with a
        // bright value passes 2^31 and must clip to white, not wrap round to black.
        {4195, 100, 4094u * 256u, 4095},
    };
    for (const Case& c : cases) {
        std::uint32_t value = c.value;
        // In the last case the product is 4095 * 1048064 = 4291822080, above 2^31 but below 2^32.
        CSensorAdjustment::ShadingCorrection(&value, &c.black, &c.coefficient, 1);
        EXPECT_EQ(value, c.expected) << c.value;
    }
    std::uint32_t untouched = 1234;
    // Null black and coefficient pointers leave the value as it was.
    CSensorAdjustment::ShadingCorrection(&untouched, nullptr, nullptr, 1);
    EXPECT_EQ(untouched, 1234u);
}

// Fixture for adjustment runs on one simulated unit, with its log text and profile settings kept
// where the tests can reach them.
class SensorOnSimulator : public ScannerOnSimulator {
protected:
    // Restarts from a fresh state with the given unit config, then sets 300 dpi and the
    // composition, samples per pixel and data order the adjustments run with. The log writer and
    // profile store are attached after the start so they belong to the new scanner.
    void StartUnit(const nlohmann::json& config) {
        StartFresh(config.dump());
        Scanner().SetLogWriter([this](const std::string& line) { log_ += line; });
        Scanner().Acquisition().SetProfileStore(&profile_);
        Scanner().SetResolution(300);
        Scanner().imageComposition = 2;
        Scanner().samplesPerPixel = 1;
        Scanner().dataOrder = 16;
    }
    std::vector<std::string> Notices() { return scanner_test::Notices(Scanner()); }
    // Runs one adjustment step through a member pointer and returns the text of a CCmdError, or an
    // empty string when the step succeeds; other exception types pass through.
    std::string ErrorOf(void (CScannerCorvid::*operation)()) {
        try {
            (Scanner().*operation)();
        } catch (const CCmdError& error) {
            return error.Text();
        }
        return "";
    }
    // Values set here are read by the scanner during later steps and stay set for the rest of the
    // test.
    CMemoryProfileStore profile_;
    // Every log line is appended, so a find sees all lines written since the fixture was built.
    std::string log_;
};

// Column 2 holds 0, below the minimum of 1, so a check from column 0 fails, while starting at
// column 5 skips it. A length of -1 still reaches column 7, so 9000 there fails against the
// maximum 8190, and both failing values are logged with the range and window.
TEST_F(SensorOnSimulator, LevelRangeCheckSkipsIgnoredColumnsAndLogsTheFailingValue) {
    StartUnit(UnitConfig(1));
    CSumBuf buffer(10);
    for (std::size_t i = 0; i < 10; ++i) {
        buffer[i] = 500;
    }
    buffer[2] = 0;
    const CSensorAdjustment check(Scanner());
    EXPECT_FALSE(check.LevelRangeCheck(buffer, 0, -1, 1, 8190));
    EXPECT_NE(log_.find("Check Range - Min Error = 0\n"), std::string::npos);
    EXPECT_TRUE(check.LevelRangeCheck(buffer, 5, -1, 1, 8190));
    buffer[7] = 9000;
    EXPECT_FALSE(check.LevelRangeCheck(buffer, 5, -1, 1, 8190));
    EXPECT_NE(log_.find("Check Range - Max Error = 9000\n"), std::string::npos);
    EXPECT_NE(log_.find("Check Range Min = 1, Max = 8190, Start = 5, Length = -1\n"),
              std::string::npos);
}

TEST_F(SensorOnSimulator, SequenceLeavesShadingDataOnEveryUnit) {
    // kPopulation units, each with its own optics drawn from its seed.
    for (unsigned seed = 1; seed <= kPopulation; ++seed) {
        SCOPED_TRACE("unit " + std::to_string(seed));
        StartUnit(UnitConfig(seed));
        // The simulated front end steps its offset further than the tool's offset model
        // assumes, so the one-step offset adjustment can bring a dark column down to 0.
        profile_.SetInt("Scanner", "BlackDataLevelCheckMin", 0);
        Scanner().SensorAdjustmentSequence();
        const CSumBuf& black = Scanner().BlackLevels();
        const CSumBuf& coefficients = Scanner().ShadingCoefficients();
        ASSERT_EQ(black.Columns(), coefficients.Columns());
        // The count is twice 2552 columns.
        EXPECT_EQ(black.Columns(), 2u * 2552);
        // Shading brings every column of the white reference to the target.
        EXPECT_GT(coefficients.Minimum(), 256u);
        // Coefficients are in units of 1/256, so these bounds mean every column gets a gain above
        // 1 and below 16.
        EXPECT_LT(coefficients.Maximum(), 256u * 16);
    }
}

TEST_F(SensorOnSimulator, LevelErrorsNameTheSide) {
    StartUnit(UnitConfig(2));
    // The LEDs and the analog front end are adjusted first so that BitAdjustment starts from
    // adjusted values.
    Scanner().AdjustLeds();
    Scanner().AdjustAnapro();
    // A black limit above the dark level stands for a dead column on the front.
    profile_.SetInt("Scanner", "BlackDataLevelCheckMin", 4000);
    // With the minimum at 4000 the black check fails on the front side, and the log holds the
    // failing minimum.
    EXPECT_EQ(ErrorOf(&CScannerCorvid::BitAdjustment), "Black Level Error - Front");
    EXPECT_NE(log_.find("Check Range - Min Error = "), std::string::npos);
    // It stops with the LEDs off and the adjusted gains at work.
    for (const tagLEDSET& side : Scanner().workingLeds) {
        EXPECT_EQ(side.Red + side.Green + side.Blue, 0);
    }
    // After the failure the first working gain equals the first adjusted gain.
    EXPECT_EQ(Scanner().gains[tagSETTING::kWorkingGroup][0],
              Scanner().gains[tagSETTING::kAdjustedGroup][0]);
    // As in the sequence test: the simulated dark level may touch 0 after the offset step.
    profile_.SetInt("Scanner", "BlackDataLevelCheckMin", 0);
    // A white maximum of 200 makes the white check fail. Setting WhiteDataLevelCheck to 0 turns
    // that check off while the low maximum stays set, and the run then completes with
    // coefficients.
    profile_.SetInt("Scanner", "WhiteDataLevelCheckMax", 200);
    EXPECT_EQ(ErrorOf(&CScannerCorvid::BitAdjustment), "White Level Error - Front");
    profile_.SetInt("Scanner", "WhiteDataLevelCheck", 0);
    EXPECT_EQ(ErrorOf(&CScannerCorvid::BitAdjustment), "");
    EXPECT_FALSE(Scanner().ShadingCoefficients().Empty());
}

// A unit with both sides lit passes with no notices. With the back LEDs giving no light, the check
// must fail with the back error and post one notice that begins "BACK MIN : ". It must also put
// back the LED value, resolution and data order set before it.
TEST_F(SensorOnSimulator, ConnectCheckFailsOnADarkBackAndRestoresTheSettings) {
    StartUnit(UnitConfig(3));
    EXPECT_EQ(ErrorOf(&CScannerCorvid::ConnectCheck), "");
    EXPECT_TRUE(Notices().empty());

    nlohmann::json config = UnitConfig(3);
    config["imaging"]["back"]["ledEfficiency"] = {0.0, 0.0, 0.0};  // the back sensor is unplugged
    StartUnit(config);
    // A marker LED value set before the check shows whether the check restores what it changed.
    Scanner().workingLeds[0].Red = 321;
    const std::uint16_t resolution = Scanner().xResolution;
    EXPECT_EQ(ErrorOf(&CScannerCorvid::ConnectCheck), CSensorAdjustment::kBackConnectError);
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("BACK MIN : ", 0), 0u);
    EXPECT_EQ(Scanner().workingLeds[0].Red, 321);
    EXPECT_EQ(Scanner().xResolution, resolution);
    EXPECT_EQ(Scanner().dataOrder, 16);
}

// For each case the chosen sides get zero LED efficiency. The settings snapshot taken first is
// compared field by field afterwards, including LEDs, gains and offsets, so a failing check must
// restore all of them.
TEST_F(SensorOnSimulator, ConnectCheckReadsTheBackFirstAndNamesTheDarkSide) {
    struct Case {
        const char* name;
        bool frontDark, backDark;
        const char* error;
        std::regex notice;
    };
    const Case cases[] = {
        {"front dark", true, false, CSensorAdjustment::kFrontConnectError,
         std::regex("FRON MIN : [0-9]+ ")},
        // The back pass fails before the front is read, so only the back is reported.
        {"both dark", true, true, CSensorAdjustment::kBackConnectError,
         std::regex("BACK MIN : [0-9]+")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json config = UnitConfig(4);
        for (const auto& [side, dark] : {std::pair{"front", c.frontDark}, {"back", c.backDark}}) {
            if (dark) {
                config["imaging"][side]["ledEfficiency"] = {0.0, 0.0, 0.0};
            }
        }
        StartUnit(config);
        Scanner().acquisitionMode = 2;
        Scanner().samplesPerPixel = 1;
        Scanner().workingLeds[1].Green = 654;
        // before is a copy taken now, while after below refers to the live record.
        const tagSETTING before = Scanner().Record();
        EXPECT_EQ(ErrorOf(&CScannerCorvid::ConnectCheck), c.error);
        const auto notices = Notices();
        ASSERT_EQ(notices.size(), 1u);
        // regex_match needs the whole notice to match, so the front notice must end with a space
        // after its number.
        EXPECT_TRUE(std::regex_match(notices[0], c.notice)) << notices[0];
        const tagSETTING& after = Scanner().Record();
        EXPECT_EQ(after.xResolution, before.xResolution);
        EXPECT_EQ(after.dataOrder, before.dataOrder);
        EXPECT_EQ(after.acquisitionMode, before.acquisitionMode);
        EXPECT_EQ(after.samplesPerPixel, before.samplesPerPixel);
        EXPECT_EQ(after.bitsPerSample, before.bitsPerSample);
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(std::memcmp(after.workingLeds, before.workingLeds, sizeof before.workingLeds), 0);
        EXPECT_EQ(std::memcmp(after.gains, before.gains, sizeof before.gains), 0);
        EXPECT_EQ(std::memcmp(after.offsets, before.offsets, sizeof before.offsets), 0);
    }
}

// With verbose logging on, BitAdjustment writes three dumps that are read back and checked. Each
// coefficient must equal 3000 * 256 / (white - black), or 0 where the difference is 0 or less. For
// example white 1600 and black 100 give 768000 / 1500 = 512, with integer division truncating.
TEST_F(SensorOnSimulator, BitAdjustmentDumpsItsReferencesAndTruncatesTheCoefficients) {
    StartUnit(UnitConfig(5));
    Scanner().SetVerboseLog(true);
    Scanner().Acquisition().SetTempFolder(folder_.Path());
    Scanner().AdjustLeds();
    Scanner().AdjustAnapro();
    profile_.SetInt("Scanner", "BlackDataLevelCheckMin", 0);
    profile_.SetInt("Scanner", "WhiteTargetVal", 3000);
    // Setting the option filters to 1 lets the end of the run show that it clears them.
    Scanner().filterA[0] = Scanner().filterB[1] = 1;
    Scanner().BitAdjustment();

    // Checks that the log announced the dump by its full path, then reads the file as
    // whitespace-separated integers.
    const auto read = [this](const char* name) {
        const std::string path = (folder_.Path() / name).string();
        EXPECT_NE(log_.find("Dump Text " + path + "\n"), std::string::npos) << name;
        std::vector<long long> values;
        std::ifstream in(path);
        for (long long value; in >> value;) {
            values.push_back(value);
        }
        return values;
    };
    const auto black = read("Black.txt");
    const auto white = read("Shading.txt");
    const auto coefficients = read("whiteR.txt");
    const CSumBuf& kept = Scanner().ShadingCoefficients();
    ASSERT_EQ(black.size(), kept.Columns());
    ASSERT_EQ(white.size(), kept.Columns());
    ASSERT_EQ(coefficients.size(), kept.Columns());
    for (std::size_t i = 0; i < kept.Columns(); ++i) {
        // Negative differences are clamped to 0 before the division.
        const long long w = std::max(white[i] - black[i], 0LL);
        const long long expected = w == 0 ? 0 : 3000 * 256 / w;
        ASSERT_EQ(coefficients[i], expected) << "column " << i;
        ASSERT_EQ(kept[i], expected) << "column " << i;
        ASSERT_EQ(Scanner().BlackLevels()[i], black[i]) << "column " << i;
    }
    // The dumps come in the order of the steps: black, white, coefficients.
    EXPECT_LT(log_.find("Black.txt"), log_.find("Shading.txt"));
    EXPECT_LT(log_.find("Shading.txt"), log_.find("whiteR.txt"));
    // It ends with the adjusted values at work and the option filters cleared.
    EXPECT_EQ(Scanner().filterA[0], 0);
    EXPECT_EQ(Scanner().filterB[1], 0);
    EXPECT_EQ(Scanner().workingLeds[0].Green, Scanner().adjustedLeds[0].Green);
    EXPECT_EQ(Scanner().workingLeds[1].Red, Scanner().adjustedLeds[1].Red);

    // A later run that stops at its black check leaves its new black levels, and no
    // coefficients of the run before to go with them.
    profile_.SetInt("Scanner", "BlackDataLevelCheckMin", 4000);
    EXPECT_EQ(ErrorOf(&CScannerCorvid::BitAdjustment), "Black Level Error - Front");
    // The new black levels keep the column count of the earlier dump.
    EXPECT_EQ(Scanner().BlackLevels().Columns(), black.size());
    EXPECT_TRUE(Scanner().ShadingCoefficients().Empty());
}

}  // namespace
}  // namespace scanner_test
