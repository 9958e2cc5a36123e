/*
 * Tests the registration adjustment logic, which works in dots of 25.4/600 mm. Its static helpers
 * turn typed millimetres into a signed 16-bit dot value or refuse them, show dots as millimetres
 * with one decimal, step a shown value by a tenth within a limit, and give the scan area for a
 * size and resolution. Against the simulator, Set and Reset write with FF 48h and ReadShownValue
 * reads the value back, all of which is refused in the boot program. Scan and
 * RegistrationAdjustment save a preview in the acquisition temp folder, which the Logic object
 * removes when it is destroyed. Scan refuses a link under the preview's name.
 */
#include "service/CScallingControlLogic.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "Scanner/CScannerCorvid.h"
#include "device/CCmdError.h"
#include "service/ServiceLogicFixture.h"
#include "support/ExternalTool.h"

namespace {

using Logic = CScallingControlLogic;

// ---- The typed correction and its value ---------------------------------------------------

struct ManualCase {
    const char* text;
    // An empty optional means that the text must be refused.
    std::optional<int> dots;
};

TEST(ScallingControlValues, TypedMillimetresBecomeDotsOrAreRefused) {
    // The cases put the accepted limit between 0.80 and 0.81 mm in magnitude after rounding to
    // hundredths. Inside it, 0.8 mm is 0.8 × 600 / 25.4 ≈ 18.9 dots, which truncates to 18.
    const ManualCase cases[] = {
        {"0.8", 18},     // 18.9 dots, truncated
        {"-0.8", -18},   // the half is added before truncating: -0.79 mm
        {"0.805", {}},   // 0.81 mm after rounding: outside
        {"-0.81", -18},  // -80.5 hundredths truncate to -80: inside
        {"-0.82", {}},   // -0.81 mm
        {"0.794", 18},   // 0.79 mm
        {"0.05", 1},     // shown as "0.0" when read back
        {"0", 0},        //
        {" 0.3 ", 7},    // blanks around the number
        {"0,5", 11},     // a decimal comma
        {"+0.5", 11},    //
        {"", {}},        // no number: refused, never written as 0
        {"abc", {}},     //
        {"0.5mm", {}},   //
        {"1e-1", {}},    //
        {"+-0.5", {}},   //
        {"nan", {}},     //
        {"1e400", {}},   //
    };
    for (const ManualCase& c : cases) {
        const std::optional<std::int16_t> value = Logic::ManualValue(c.text);
        // Whether a value exists is checked before the number, so a refused text that still
        // produced a value fails here.
        ASSERT_EQ(value.has_value(), c.dots.has_value()) << "'" << c.text << "'";
        if (value) {
            EXPECT_EQ(*value, *c.dots) << "'" << c.text << "'";
        }
    }
}

TEST(ScallingControlValues, RegistrationDotsShowInMillimetresWithoutMinusZero) {
    // Dots × 25.4 / 600 rounded to one decimal: 100 gives 4.233, shown as "4.2". -2 gives -0.085,
    // shown as "0.0" rather than "-0.0", and -3 gives -0.127, shown as "-0.1". The 16-bit minimum
    // -32768 gives -1387.18, shown as "-1387.2".
    const std::pair<int, const char*> cases[] = {
        {18, "0.8"},  {-18, "-0.8"}, {1, "0.0"},   {-1, "0.0"},   {-2, "0.0"},
        {-3, "-0.1"}, {0, "0.0"},    {100, "4.2"}, {-24, "-1.0"}, {-32768, "-1387.2"},
    };
    for (const auto& [dots, text] : cases) {
        EXPECT_EQ(Logic::ValueText(static_cast<std::int16_t>(dots)), text) << dots;
    }
}

struct StepCase {
    const char* text;
    bool up;
    const char* expected;
};

TEST(ScallingControlValues, UpDownStepsATenthWithinTheLimitAndPullsOutsideValuesIn) {
    // With limit 4 the value moves by 0.1 and stops at ±4.0. A value beyond the limit is set to
    // the nearer limit whichever way it is stepped, so 9.0 down still gives 4.0. Text that is not
    // a number counts as 0, so "abc" up gives "0.1".
    const StepCase cases[] = {
        {"0.0", true, "0.1"},    {"0.0", false, "-0.1"},  {"0.1", false, "0.0"},
        {"-0.1", true, "0.0"},   {"3.9", true, "4.0"},    {"4.0", true, "4.0"},
        {"-4.0", false, "-4.0"}, {"-3.9", false, "-4.0"}, {"4.0", false, "3.9"},
        {"-4.0", true, "-3.9"},  {"9.0", true, "4.0"},    {"9.0", false, "4.0"},
        {"-9.0", true, "-4.0"},  {"-9.0", false, "-4.0"}, {"abc", true, "0.1"},
        {"0.75", true, "0.8"},
    };
    for (const StepCase& c : cases) {
        EXPECT_EQ(Logic::Step(c.text, c.up, 4), c.expected) << c.text << (c.up ? " up" : " down");
    }
}

TEST(ScallingControlValues, ScanAreaPerSizeAndResolution) {
    struct AreaCase {
        int resolution;
        int size;
        int width;
        int length;
    };
    // The pixels come from the physical size and are truncated: 210 mm at 300 dpi is 2480.3 and
    // 297 mm is 3507.8. That is why the second resolution gives 7015 rather than twice 3507.
    const AreaCase cases[] = {
        {0, 0, 2480, 3507},  // A4 at 300 dpi
        {0, 1, 2550, 3300},  // Letter: 8.5 x 11 inches exactly
        {0, 2, 2480, 3507},  // Auto Size takes A4's window
        {1, 0, 4960, 7015}, {1, 1, 5100, 6600},
    };
    for (const AreaCase& c : cases) {
        const Logic::Area area =
            Logic::AreaFor(Logic::Resolutions()[c.resolution], Logic::Sizes()[c.size]);
        EXPECT_EQ(area.width, c.width) << c.resolution << "/" << c.size;
        EXPECT_EQ(area.length, c.length) << c.resolution << "/" << c.size;
    }
    // Only the Auto Size entry, index 2, has a non-zero wholeLength.
    EXPECT_EQ(Logic::Sizes()[2].wholeLength, 32);
    EXPECT_EQ(Logic::Sizes()[0].wholeLength, 0);
}

// ---- Against the simulated scanner ---------------------------------------------------------

// The registration values the simulator received with FF 48h (qualifier 0, 4 bytes).
std::vector<int> WrittenValues(const std::vector<SimLogEntry>& log) {
    std::vector<int> values;
    for (const SimLogEntry& entry : log) {
        // A value write is an FF command with sub-code 48h in CDB byte 2 and four data bytes,
        // whose last two hold the value.
        if (entry.cdb.size() > 2 && entry.cdb[0] == 0xFF && entry.cdb[2] == 0x48 &&
            entry.dataOut.size() == 4) {
            // The casting to std::int16_t restores the sign, so the bytes 0xFF 0xEE read back as
            // -18.
            values.push_back(static_cast<std::int16_t>((entry.dataOut[2] << 8) | entry.dataOut[3]));
        }
    }
    return values;
}

class ScallingControlTest : public ServiceLogicTest {
protected:
    // This starts the simulator, gives the acquisition its own tmp folder for previews, and clears
    // the command log so that each case sees only its own commands.
    void StartWith(const std::string& config) {
        Start(config);
        temp_ = folder_.Path() / "tmp";
        std::filesystem::create_directory(temp_);
        Scanner().Acquisition().SetTempFolder(temp_);
        Sent();
    }
    std::filesystem::path temp_;
};

TEST_F(ScallingControlTest, SetWritesTheValueTheSimulatorThenReportsAndRefusesOutOfRange) {
    StartWith(R"({"commandLog": true})");
    Logic logic(Scanner());
    Scanner().WriteRegistrationValue(5);
    Sent();

    // Set returns the dots it wrote, and the scanner read-back confirms that the value arrived.
    EXPECT_EQ(logic.Set("0.8"), std::optional<std::int16_t>(18));
    EXPECT_EQ(Scanner().ReadRegistrationValue(), 18);
    EXPECT_EQ(logic.Set("-0.8"), std::optional<std::int16_t>(-18));
    EXPECT_EQ(Scanner().ReadRegistrationValue(), -18);
    EXPECT_EQ(WrittenValues(Sent()), (std::vector<int>{18, -18}));

    // Refused texts must not send any write, so the value stays at the last good -18.
    for (const char* refused : {"0.805", "", "zero"}) {
        EXPECT_FALSE(logic.Set(refused)) << refused;
    }
    EXPECT_TRUE(WrittenValues(Sent()).empty()) << "nothing may reach the scanner";
    EXPECT_EQ(Scanner().ReadRegistrationValue(), -18);

    // 0.05 mm is one dot, which reads back as "0.0".
    ASSERT_TRUE(logic.Set("0.05"));
    // A new Logic object reads from the scanner instead of reusing anything that logic remembers.
    EXPECT_EQ(Logic(Scanner()).ReadShownValue(), std::optional<std::string>("0.0"));
    ASSERT_TRUE(logic.Reset());
    EXPECT_EQ(Scanner().ReadRegistrationValue(), 0);
}

TEST_F(ScallingControlTest, OpeningShowsTheValueAndTheLimitFollowsResistMax) {
    StartWith("{}");
    Scanner().WriteRegistrationValue(-18);
    Logic logic(Scanner());
    EXPECT_EQ(logic.ReadShownValue(), std::optional<std::string>("-0.8"));
    // By default the limit is 4, and with Resist Max 150 it becomes 6. 150 dots are 6.35 mm.
    EXPECT_EQ(logic.StepLimit(), 4);
    Scanner().ProfileSettings().SetInt("Resist Max", 150);
    EXPECT_EQ(logic.StepLimit(), 6);
}

TEST_F(ScallingControlTest, BootProgramNeitherReadsNorWritesTheRegistration) {
    StartWith(R"({"commandLog": true})");
    Scanner().WriteRegistrationValue(7);
    // Changing the boot mode and identifying again makes the scanner object see the boot program.
    Scanner().ChangeBootMode();
    Scanner().Identify(0);
    ASSERT_TRUE(Scanner().IsBootMode());
    Sent();
    Logic logic(Scanner());
    EXPECT_FALSE(logic.ReadShownValue());
    EXPECT_FALSE(logic.Set("0.5"));
    EXPECT_FALSE(logic.Reset());
    // Not a single FF command may be sent in the boot program.
    EXPECT_EQ(Count(Sent(), 0xFF), 0);
}

// A sheet on the tray for the preview scans.
constexpr const char* kSheetOnTray = R"({"operator": [{"at": 0, "action": "paperOnTray"}]})";

TEST_F(ScallingControlTest, ScanSavesAColourPreviewThatGoesWithTheWindow) {
    StartWith(kSheetOnTray);
    std::filesystem::path file;
    {
        Logic logic(Scanner());
        file = logic.Scan(Logic::Resolutions()[0], Logic::Sizes()[0]);
        EXPECT_EQ(file, temp_ / "PreViewFront.bmp");
        ASSERT_EQ(logic.PreviewFile(), std::optional<std::filesystem::path>(file));
        // One-sided colour at 300 dpi, as a bitmap reader sees it.
        const auto header = ExternalTool::RunPython(
            "import struct,sys\n"
            "d=open(sys.argv[1],'rb').read(30)\n"
            "assert d[:2]==b'BM'\n"
            "w,h=struct.unpack('<ii',d[18:26]); b=struct.unpack('<H',d[28:30])[0]\n"
            "print(w,abs(h),b)\n",
            {file.string()});
        EXPECT_EQ(header.exitCode, 0) << header.output;
        EXPECT_EQ(header.output, "2480 3507 24\n");
        // Three samples per pixel and no duplex mean a one-sided colour scan.
        EXPECT_EQ(Scanner().samplesPerPixel, 3);
        EXPECT_EQ(Scanner().duplex, 0);

        // Auto Size runs on to the end of the page, past the 297 mm sheet's trailing edge,
        // into the same file.
        EXPECT_EQ(logic.Scan(Logic::Resolutions()[0], Logic::Sizes()[2]), file);
        // The external identify tool reads the whole image, to confirm that the Auto Size scan
        // overwrote the same file with a longer page.
        const auto whole = ExternalTool::Run("identify", {"-format", "%w %h", file.string()});
        EXPECT_EQ(whole.exitCode, 0) << whole.output;
        int width = 0;
        int height = 0;
        ASSERT_EQ(std::sscanf(whole.output.c_str(), "%d %d", &width, &height), 2) << whole.output;
        EXPECT_EQ(width, 2480);
        EXPECT_GT(height, 3507);
    }
    // Leaving the block destroys the Logic object, which has to delete its preview.
    EXPECT_FALSE(std::filesystem::exists(file)) << "the preview outlived its window";
}

TEST_F(ScallingControlTest, APlantedLinkIsNeitherFollowedByTheScanNorRemovedAfterIt) {
    StartWith(kSheetOnTray);
    const std::filesystem::path elsewhere = folder_.Path() / "precious.txt";
    std::ofstream(elsewhere) << "keep me";
    // The link sits at the exact path the scan would write and points outside the temp folder.
    std::filesystem::create_symlink(elsewhere, temp_ / "PreViewFront.bmp");
    {
        Logic logic(Scanner());
        // The scan must fail with CCmdError and record no preview, so that nothing is later
        // removed through the link.
        EXPECT_THROW(logic.Scan(Logic::Resolutions()[0], Logic::Sizes()[0]), CCmdError);
        EXPECT_FALSE(logic.PreviewFile());
    }
    std::ifstream in(elsewhere);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(temp_ / "PreViewFront.bmp"));
}

// A chart whose top edge comes 5 lines (300 dpi) late: the routine writes 10 dots.
TEST_F(ScallingControlTest, RegistrationRoutineReportsWhatItMeasuredAndWrote) {
    // 0.4233 mm at 600 dots per inch is 10 dots, which is the value the routine should arrive at.
    StartWith(R"({"operator": [{"at": 0, "action": "paperOnTray"}],
                  "imaging": {"chart": {"topErrorMm": 0.4233}}})");
    std::filesystem::path file;
    {
        Logic logic(Scanner());
        const CRegistrationResult result = logic.RegistrationAdjustment();
        // Measured at the starting value -24, which holds the sheet back by 24 dots.
        EXPECT_NEAR(result.value, 10, 2);
        EXPECT_EQ(result.value, result.edgeLines - 24);
        // Edge lines are counted at 600 per inch, so the millimetres are lines × 25.4 / 600.
        EXPECT_NEAR(result.edgeMm, result.edgeLines * 25.4 / 600, 1e-9);
        EXPECT_EQ(Scanner().ReadRegistrationValue(), result.value);
        // The preview still exists while the window is open and is removed once the window closes.
        file = *logic.PreviewFile();
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The routine saves its preview and then fails to find the edge: the window still owns the
// file and removes it.
TEST_F(ScallingControlTest, PreviewOfAFailedRoutineIsRemovedToo) {
    StartWith(R"({"operator": [{"at": 0, "action": "paperOnTray"}],
                  "imaging": {"chart": {"sheetWhite": 0.60, "backingRipple": 0.0,
                                        "front": []}}})");
    std::filesystem::path file = temp_ / "PreViewFront.bmp";
    {
        Logic logic(Scanner());
        // The routine throws after it has saved its preview, and the file remains until the Logic
        // object goes away.
        EXPECT_THROW(logic.RegistrationAdjustment(), CCmdError);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
