/*
 * Defines the adjust commands and two read commands of the command-line tool. Each command takes
 * the scanner from the context, sets up reference reads where it needs them, and runs the
 * procedure through CCtlAdjustRun with the log markers and step total for its progress. The run is
 * wrapped in Guarded, which on a CCmdError prints the failure and what the scanner was left with,
 * then rethrows. Results are then read back from the scanner object or the procedure's result and
 * printed as JSON and text. AdjustCommands collects the commands with their help, options and the
 * user level required.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CDokotaiAdjustment.h"
#include "Scanner/adjust/CDoubleFeedAdjustment.h"
#include "Scanner/adjust/CLightAdjustment.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "Scanner/adjust/CScaleRateAdjustment.h"
#include "base/CInterruptFlag.h"
#include "base/CToolIniFile.h"
#include "cli/CCtlAdjustRun.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlOutputFile.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "commands/CServiceUserData.h"
#include "device/CCmdError.h"
#include "draw/CCanvas.h"
#include "service/CRegistrationPictures.h"
#include "service/ScannerReport.h"

namespace ctl {

namespace {

using nlohmann::json;

json LedJson(const tagLEDSET& set) {
    return {{"red", set.Red},
            {"green", set.Green},
            {"blue", set.Blue},
            {"oppositeRed", set.OppositeRed},
            {"oppositeGreen", set.OppositeGreen},
            {"oppositeBlue", set.OppositeBlue}};
}

// Only the first three bytes of the group row are reported.
json GroupJson(const std::uint8_t* group) {
    return json::array({group[0], group[1], group[2]});
}

// The values a procedure produced: working (sent with the next scan) or adjusted copies.
json ValuesJson(const CScannerCorvid& s, int group) {
    // The adjusted group takes the adjusted LED copies; any other group takes the working LEDs.
    // Index 0 is reported as the front side, index 1 as the back.
    const tagLEDSET* leds = group == tagSETTING::kAdjustedGroup ? s.adjustedLeds : s.workingLeds;
    return {{"gains", GroupJson(s.gains[group])},
            {"offsets", GroupJson(s.offsets[group])},
            {"leds", {{"front", LedJson(leds[0])}, {"back", LedJson(leds[1])}}}};
}

std::string ValuesText(const CScannerCorvid& s, int group) {
    const tagLEDSET* leds = group == tagSETTING::kAdjustedGroup ? s.adjustedLeds : s.workingLeds;
    std::ostringstream text;
    // The int{} conversions make the byte values print as numbers instead of characters.
    text << "Gains " << int{s.gains[group][0]} << ", " << int{s.gains[group][1]} << ", "
         << int{s.gains[group][2]} << "; offsets " << int{s.offsets[group][0]} << ", "
         << int{s.offsets[group][1]} << ", " << int{s.offsets[group][2]} << '\n'
         << "LEDs front (R, G, B) " << leds[0].Red << ", " << leds[0].Green << ", " << leds[0].Blue
         << "; back " << leds[1].Red << ", " << leds[1].Green << ", " << leds[1].Blue << '\n';
    return text.str();
}

// Colour and resolution of the reference reads: --color and --dpi 300 or 600.
void SetUpReads(CScannerCorvid& s, const CCtlArguments& arguments) {
    // Only the exact strings "300" and "600" pass the check, so stoi never sees anything else.
    int dpi = 300;
    if (const auto text = arguments.Value("--dpi")) {
        if (*text != "300" && *text != "600") {
            throw CCtlUsageError("--dpi must be 300 or 600 for the reference reads");
        }
        dpi = std::stoi(*text);
    }
    const bool colour = arguments.Has("--color");
    // Data order and duplex are fixed for every reference read. Only resolution and composition
    // follow the options: composition 5 with three samples per pixel for colour, 2 with one for
    // gray.
    s.dataOrder = 16;
    s.duplex = 1;
    s.xResolution = s.yResolution = static_cast<std::uint16_t>(dpi);
    s.imageComposition = colour ? 5 : 2;
    s.samplesPerPixel = colour ? 3 : 1;
}

const std::vector<CCtlOption> kReadOptions = {
    {"--dpi", "N", "300 (the default) or 600"},
    {"--color", "", "colour composition (three samples per pixel) instead of gray"}};

// What a failed procedure leaves in the scanner, read back where it can be.
using LeftText = std::function<std::string(CScannerCorvid&)>;
// The same for a procedure that may have left the scanner away (in a reset): it asks for the
// scanner only when it needs it.
using ContextLeftText = std::function<std::string(CCtlContext&)>;

// Never talks to the scanner, so it cannot fail after a failure.
std::string NothingStored(CScannerCorvid&) {
    return "Nothing was stored in the scanner's flash; it keeps the working values sent with "
           "the last read until it is reset.";
}

// The on value is kept negated, so it is negated again for display.
std::string RegistrationLeft(CScannerCorvid& s) {
    const auto single = CRegistrationData(s).ReadSingle();
    std::ostringstream text;
    text << "Registration values now in the scanner: off " << single.position.off << ", on "
         << -single.position.onNegated << ", FB offset " << single.fbOffset << " (600 dpi dots).";
    return text.str();
}

// The main window's routine works on the one registration value, which it sets to its
// starting value before the scan.
std::string PreviewRegistrationLeft(CScannerCorvid& s) {
    return "Registration value now in the scanner: " +
           std::to_string(CRegistrationData(s).ReadValue()) + " (600 dpi dots).";
}

std::string ScaleRateLeft(CScannerCorvid& s) {
    // Example: a rate of 16384 would be 50 %.
    return "Scale rate now in the scanner: " + std::to_string(s.ReadScaleRate()) +
           " (32768 = 100 %).";
}

// Runs the procedure; on a command error says what the scanner was left with, then passes
// the error on (exit 1 with its text).
void Guarded(CCtlContext& context, const ContextLeftText& left, const std::function<void()>& work) {
    // Only CCmdError is handled; any other exception passes through unchanged.
    try {
        work();
    } catch (const CCmdError& error) {
        context.ShowFailure(error.Text());
        // Called before left runs, since left may send commands to the scanner.
        context.LetCommandsThroughAfterInterrupt();
        std::string text;
        try {
            text = left(context);
        } catch (const CCmdError&) {
            // A failure while reading back does not replace the original error; it is reported as
            // fixed text.
            text = "The scanner did not answer afterwards; its state is unknown.";
        }
        context.Err() << text << '\n';
        // The original procedure error is passed on, not any error raised by left.
        CCmdError reported = error;
        throw reported;
    }
}

// The scanner is fetched only when left is called, through the context. The lambda holds left by
// reference, which stays valid because the call finishes within Guarded.
void Guarded(CCtlContext& context, const LeftText& left, const std::function<void()>& work) {
    Guarded(
        context, [&left](CCtlContext& c) { return left(c.Scanner()); }, work);
}

// Pairs the log markers with the total step count CCtlAdjustRun uses for progress.
CCtlAdjustRun::Steps Steps(std::vector<std::string> markers, int total) {
    return {std::move(markers), total};
}

const std::vector<std::string> kLedMarkers = {"LED Channel "};
const std::vector<std::string> kQuickMarkers = {
    "\tOffsetAdjustment result---", "\tLightAdjustment result---", "\tGainAdjustment result---"};

// reads holds what AdjustLeds returned, reported as the longest channel loop's read count. The
// values printed are read from the scanner object after the run.
void Leds(CCtlContext& context, const CCtlArguments& arguments) {
    CScannerCorvid& s = context.Scanner();
    SetUpReads(s, arguments);
    int reads = 0;
    CCtlAdjustRun run(context, "LED adjustment", Steps(kLedMarkers, 6));
    Guarded(context, NothingStored,
            [&] { run.Run([&](CScannerCorvid& scanner) { reads = scanner.AdjustLeds(); }); });
    const CLightLevels& l = s.AdjustLevels();
    json result = ValuesJson(s, tagSETTING::kAdjustedGroup);
    result["reads"] = reads;
    result["dark"] = {{"front", l.darkFront}, {"back", l.darkBack}};
    result["saturation"] = {{"front", l.saturationFront}, {"back", l.saturationBack}};
    std::ostringstream text;
    text << "LED adjustment done; the longest channel loop took " << reads << " reads.\n"
         << "Dark level front " << l.darkFront << ", back " << l.darkBack << "; saturation front "
         << l.saturationFront << ", back " << l.saturationBack << '\n'
         << ValuesText(s, tagSETTING::kAdjustedGroup);
    context.Print(result, text.str());
}

void Anapro(CCtlContext& context, const CCtlArguments& arguments) {
    CScannerCorvid& s = context.Scanner();
    SetUpReads(s, arguments);
    // The marker strings are passed exactly as written, spelling included.
    CCtlAdjustRun run(context, "LED and anapro adjustment",
                      Steps({"LED Channel ", "OffsetAdjsutment", "GainAdjsutment"}, 9));
    // The gain loop lights the sensor with the adjusted LED values, so they come first.
    Guarded(context, NothingStored, [&] {
        run.Run([](CScannerCorvid& scanner) {
            scanner.AdjustLeds();
            scanner.AdjustAnapro();
        });
    });
    const CLightLevels& l = s.AdjustLevels();
    json result = ValuesJson(s, tagSETTING::kAdjustedGroup);
    result["dark"] = json::array({l.dark[0], l.dark[1], l.dark[2]});
    context.Print(result, "Anapro adjustment done.\nDark levels " + std::to_string(l.dark[0]) +
                              ", " + std::to_string(l.dark[1]) + "\n" +
                              ValuesText(s, tagSETTING::kAdjustedGroup));
}

// Results come from the working group, because SendAdjustmentData sent these values for the next
// scans rather than keeping them as adjusted copies.
void Quick(CCtlContext& context, const CCtlArguments& arguments) {
    CScannerCorvid& s = context.Scanner();
    SetUpReads(s, arguments);
    CLightAdjustment::Levels levels;
    CCtlAdjustRun run(context, "Quick adjustment", Steps(kQuickMarkers, 4));
    Guarded(context, NothingStored, [&] {
        run.Run([&](CScannerCorvid& scanner) {
            scanner.AdjustLampAnapro(false);
            // The white level is measured with the values just found, before they are sent.
            levels = CLightAdjustment(scanner).Measure(CLightAdjustment::kCurrent);
            scanner.SendAdjustmentData();
        });
    });
    json result = ValuesJson(s, tagSETTING::kWorkingGroup);
    result["levels"] = {{"front", levels.front}, {"back", levels.back}};
    context.Print(result, "Quick lamp and analog adjustment done; white level front " +
                              std::to_string(levels.front) + " of 4095.\n" +
                              ValuesText(s, tagSETTING::kWorkingGroup) +
                              "The values were sent to the scanner (not stored in flash).\n");
}

// The bit adjustment checks the scanner with the values it holds now.
void TakeScannerValuesAsAdjusted(CScannerCorvid& s) {
    // Reads the scanner's current values first. It then copies the working LEDs and nine bytes
    // each of the working gains and offsets into the adjusted rows, so BitAdjustment runs with
    // what the scanner holds.
    s.ReadAdjustmentData();
    s.adjustedLeds[0] = s.workingLeds[0];
    s.adjustedLeds[1] = s.workingLeds[1];
    std::copy_n(s.gains[tagSETTING::kWorkingGroup], 9, s.gains[tagSETTING::kAdjustedGroup]);
    std::copy_n(s.offsets[tagSETTING::kWorkingGroup], 9, s.offsets[tagSETTING::kAdjustedGroup]);
}

json ShadingJson(CScannerCorvid& s) {
    const CSumBuf& black = s.BlackLevels();
    const CSumBuf& coefficients = s.ShadingCoefficients();
    return {{"columns", black.Columns()},
            {"black", {{"min", black.Minimum()}, {"max", black.Maximum()}}},
            {"coefficients", {{"min", coefficients.Minimum()}, {"max", coefficients.Maximum()}}}};
}

// True only when all six drive values of one side are zero.
bool Unlit(const tagLEDSET& set) {
    return set.Red == 0 && set.Green == 0 && set.Blue == 0 && set.OppositeRed == 0 &&
           set.OppositeGreen == 0 && set.OppositeBlue == 0;
}

void Shading(CCtlContext& context, const CCtlArguments& arguments) {
    CScannerCorvid& s = context.Scanner();
    SetUpReads(s, arguments);
    CCtlAdjustRun run(context, "Bit adjustment", Steps({}, 0));
    // The check runs with the values the scanner holds; a scanner that was never adjusted
    // holds no LED drive at all, so its white reference is dark for that reason alone.
    bool neverAdjusted = false;
    // Captures neverAdjusted by reference, so a failure in BitAdjustment sees the value set just
    // before it. If reading the values fails, it stays false.
    const LeftText left = [&neverAdjusted](CScannerCorvid& scanner) {
        std::string text = NothingStored(scanner);
        if (neverAdjusted) {
            text +=
                "\nThe scanner holds no LED values yet: run 'hxd118ctl adjust sensors-all' "
                "first (LEDs, analog processor, then this check).";
        }
        return text;
    };
    Guarded(context, left, [&] {
        run.Run([&neverAdjusted](CScannerCorvid& scanner) {
            TakeScannerValuesAsAdjusted(scanner);
            // Only a scanner with both sides fully unlit counts as never adjusted.
            neverAdjusted = Unlit(scanner.workingLeds[0]) && Unlit(scanner.workingLeds[1]);
            scanner.BitAdjustment();
        });
    });
    const json result = ShadingJson(s);
    context.Print(result, "Shading data computed for " + std::to_string(s.BlackLevels().Columns()) +
                              " columns; the black and white references passed the level checks "
                              "that are on.\n");
}

// Needs no reference-read setup and reports a fixed result, because ConnectCheck throws on
// failure.
void ConnectCheck(CCtlContext& context, const CCtlArguments&) {
    CCtlAdjustRun run(context, "Connect check", Steps({}, 0));
    Guarded(context, NothingStored,
            [&] { run.Run([](CScannerCorvid& scanner) { scanner.ConnectCheck(); }); });
    context.Print({{"connected", true}}, "Both image sensors are connected and lit.\n");
}

// One scanner call runs the whole sequence. The marker list and a total of 10 drive the progress,
// and the adjusted values and shading summary are read afterwards.
void SensorsAll(CCtlContext& context, const CCtlArguments& arguments) {
    CScannerCorvid& s = context.Scanner();
    SetUpReads(s, arguments);
    CCtlAdjustRun run(
        context, "Sensor adjustment",
        Steps({"LED Channel ", "OffsetAdjsutment", "GainAdjsutment", "Bit Adjustment..."}, 10));
    Guarded(context, NothingStored,
            [&] { run.Run([](CScannerCorvid& scanner) { scanner.SensorAdjustmentSequence(); }); });
    json result = ValuesJson(s, tagSETTING::kAdjustedGroup);
    result["shading"] = ShadingJson(s);
    context.Print(result,
                  "Sensor adjustment sequence done.\n" + ValuesText(s, tagSETTING::kAdjustedGroup));
}

// --picture: opened before the sheet moves, so that a path that cannot be written costs no
// sheet and no adjustment.
std::optional<CCtlOutputFile> PictureFile(const CCtlArguments& arguments) {
    // No --picture option means no file and no picture work.
    const auto path = arguments.Value("--picture");
    if (!path) {
        return std::nullopt;
    }
    std::string extension = std::filesystem::path(*path).extension().string();
    // The extension is compared in lower case, so ".PNG" is also accepted.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".png") {
        throw CCtlUsageError("--picture '" + *path + "': the picture is a PNG file (FILE.png)");
    }
    // The output file is constructed directly inside the optional.
    return std::optional<CCtlOutputFile>(std::in_place, *path);
}

void SavePicture(CCtlOutputFile& file, const CCanvas& picture) {
    const std::vector<std::uint8_t> png = picture.Png();
    file.Write(png);
    // Committed only after the whole PNG is written.
    file.Commit();
}

const CCtlOption kPictureOption = {
    "--picture", "FILE.png",
    "save the scan with the edges found and the values written drawn on it", false};

// The picture file is opened before the run, so a bad path fails before any sheet is fed.
void PreviewRegistration(CCtlContext& context, const CCtlArguments& arguments) {
    std::optional<CCtlOutputFile> picture = PictureFile(arguments);
    CRegistrationAdjustment::Preview preview;
    CCtlAdjustRun run(context, "Preview registration", Steps(kQuickMarkers, 4));
    Guarded(context, PreviewRegistrationLeft, [&] {
        run.Run([&](CScannerCorvid& scanner) {
            preview = CRegistrationAdjustment(scanner).PreviewRegistration();
        });
    });
    json result = {
        {"edge", preview.edge}, {"value", preview.value}, {"preview", preview.file.string()}};
    std::string text = "Top edge at line " + std::to_string(preview.edge) +
                       " (300 dpi); registration value " + std::to_string(preview.value) +
                       " written.\nPreview: " + preview.file.string() + "\n";
    if (picture) {
        SavePicture(*picture, CRegistrationPictures::OfPreview(preview));
        result["picture"] = picture->Target().string();
        text += "Picture: " + picture->Target().string() + "\n";
    }
    context.Print(result, text);
}

// Values are printed through the JSON stream output. A position line appears only for positions
// present in the report.
std::string RegistrationText(const json& r) {
    std::ostringstream text;
    text << "Registration (600 dpi dots): off " << r["off"] << ", on " << r["on"] << ", FB offset "
         << r["fbOffset"] << "; main window value " << r["value"] << '\n';
    for (const char* position : {"left", "centre", "right"}) {
        if (r.contains(position)) {
            text << "  " << position << ": off " << r[position]["off"] << ", on "
                 << r[position]["on"] << '\n';
        }
    }
    return text.str();
}

// The picture file is opened before the run, so a bad path fails before any sheet is fed.
void Registration(CCtlContext& context, const CCtlArguments& arguments) {
    std::optional<CCtlOutputFile> picture = PictureFile(arguments);
    CScannerCorvid& s = context.Scanner();
    CCtlAdjustRun run(context, "Registration adjustment",
                      Steps({"\tOffsetAdjustment result---", "\tLightAdjustment result---",
                             "\tGainAdjustment result---", "Saving Regist Data..."},
                            7));
    std::vector<CRegistrationAdjustment::Sheet> sheets;
    Guarded(context, RegistrationLeft, [&] {
        run.Run([&](CScannerCorvid& scanner) {
            CRegistrationAdjustment adjustment(scanner);
            // Sheets are kept only when a picture will be drawn from them.
            adjustment.KeepSheets(picture.has_value());
            adjustment.RegistrationAdjustment();
            sheets = adjustment.Sheets();
        });
    });
    // The report covers three positions only when the identification text contains the model
    // string.
    const bool three = s.IdentificationText().find("HXD-118") != std::string::npos;
    json result = ScannerReport::Registration(s, three);
    std::string text = "Registration adjustment done.\n" + RegistrationText(result);
    if (picture) {
        SavePicture(*picture, CRegistrationPictures::OfSheets(sheets));
        result["picture"] = picture->Target().string();
        text += "Picture: " + picture->Target().string() + "\n";
    }
    context.Print(result, text);
}

void ReadRegistration(CCtlContext& context, const CCtlArguments&) {
    CScannerCorvid& s = context.Scanner();
    // The stored report is always read with all three positions.
    const json result = ScannerReport::Registration(s, true);
    context.Print(result, RegistrationText(result));
}

void DoubleFeed(CCtlContext& context, const CCtlArguments&) {
    CDoubleFeedAdjustment::Result result;
    CCtlAdjustRun run(context, "Double-feed adjustment", Steps({}, 0));
    const LeftText left = [](CScannerCorvid&) {
        return std::string("The double-feed values page written last stays in the scanner.");
    };
    // An incomplete result is turned into a CCmdError inside Guarded, so the left text is printed
    // for it too. The error text is the run's last notice, or a fixed fault text when there is
    // none.
    Guarded(context, left, [&] {
        run.Run([&](CScannerCorvid& scanner) { result = CDoubleFeedAdjustment(scanner).Run(); });
        if (!result.completed) {
            throw CCmdError(run.Notices().empty() ? "DFD Adjustment Fault." : run.Notices().back());
        }
    });
    context.Print({{"light", result.lightValue},
                   {"target", result.target},
                   {"coefficient", result.coefficient},
                   {"sheets", result.sheets}},
                  "Double-feed adjustment done: light value " + std::to_string(result.lightValue) +
                      ", detection target " + std::to_string(result.target) + ", coefficient " +
                      std::to_string(result.coefficient) + " after " +
                      std::to_string(result.sheets) + " sheet(s).\n");
}

void FeedSensor(CCtlContext& context, const CCtlArguments&) {
    // Starts at -1; a negative value after the run is treated as failure.
    int value = -1;
    CCtlAdjustRun run(context, "Feed sensor adjustment", Steps({}, 0));
    Guarded(
        context,
        [](CScannerCorvid&) { return std::string("The feed sensor reference was not changed."); },
        [&] {
            run.Run([&](CScannerCorvid& scanner) {
                value = CDoubleFeedAdjustment(scanner).FeedSensorAdjustment();
            });
            if (value < 0) {
                throw CCmdError(CDoubleFeedAdjustment::kFeedSensorError);
            }
        });
    context.Print({{"reference", value}},
                  "Feed sensor reference " + std::to_string(value) + " written.\n");
}

void ScaleRate(CCtlContext& context, const CCtlArguments&) {
    CScaleRateAdjustment::Result result;
    // The chart's reference length and the edge search settings come from the tool's INI
    // file, so that another chart can be measured without a new build.
    const CToolIniFile ini(context.Environment().toolIni);
    CCtlAdjustRun run(context, "Scale rate adjustment", Steps(kQuickMarkers, 4));
    Guarded(context, ScaleRateLeft, [&] {
        run.Run(
            [&](CScannerCorvid& scanner) { result = CScaleRateAdjustment(scanner, &ini).Run(); });
    });
    std::ostringstream text;
    text.precision(2);
    // Example: a written rate of 32440 prints as 99.00 %.
    text << std::fixed << "Measured " << result.measuredMm << " mm (lines right "
         << result.rightLine << ", left " << result.leftLine << "); scale rate " << result.written
         << " (" << result.written * 100.0 / 32768 << " %) written.\n";
    context.Print({{"scaleRate", result.written},
                   {"ratio", result.ratio},
                   {"measuredMm", result.measuredMm},
                   {"rightLine", result.rightLine},
                   {"leftLine", result.leftLine}},
                  text.str());
}

void ReadScaleRate(CCtlContext& context, const CCtlArguments&) {
    const json result = ScannerReport::ScaleRate(context.Scanner());
    const auto rate = result["scaleRate"].get<std::uint16_t>();
    const auto userRate = result["userScaleRate"].get<std::uint16_t>();
    std::ostringstream text;
    // Three decimals here, where the adjustment's report uses two.
    text.precision(3);
    text << std::fixed << "Scale rate " << rate << " (" << rate * 100.0 / 32768
         << " %), user scale rate " << userRate << " (" << userRate * 100.0 / 32768 << " %)\n";
    context.Print(result, text.str());
}

// After the flash write the scanner runs its boot program; a reset brings the firmware
// back, as the desktop tool waits for it to arrive again.
void BackToFirmware(CCtlContext& context) {
    // The messages come before ResetAndWait, which may take a while.
    context.Err() << "Wait!\nA little more.\n" << std::flush;
    ResetAndWait(context);
}

// What a failed Dokotai run leaves. Its files are written whole before the flash write
// starts, the smoothed one last, so a new smoothed file means that the failure came in the
// write, which first switches the scanner to its boot program; the scanner is then brought
// back as after a successful run, so that the next adjustment can run. written: the whole
// area was written and the failure came in the reset after it.
//
// A run asked to stop starts no reset of its own, nor a wait of seconds for the scanner to
// come back: it says how to get back instead.
ContextLeftText DokotaiLeft(const CDokotaiAdjustment& dokotai, const bool& written) {
    // The timestamp is taken when DokotaiLeft is called, which happens before Guarded runs the
    // work, so it records the state before the run. A missing file leaves existed false.
    std::error_code missing;
    const auto before = std::filesystem::last_write_time(dokotai.SmoothedFile(), missing);
    const bool existed = !missing;
    // Holds dokotai and written by reference; both are locals of the caller and outlive the
    // Guarded call.
    return [&dokotai, &written, before, existed](CCtlContext& context) {
        std::error_code error;
        const auto now = std::filesystem::last_write_time(dokotai.SmoothedFile(), error);
        // No file now, or a file that existed with an unchanged time, means this run wrote
        // nothing.
        if (error || (existed && now == before)) {
            return std::string(
                "This run wrote no Dokotai file and did not touch the adjustment flash area.");
        }
        const std::string files =
            "This run's Dokotai files are whole: " + dokotai.SmoothedFile().string() + " and " +
            dokotai.RawFile().string() + ".";
        // A raised interrupt flag means the run was asked to stop, so no reset starts here.
        if (CInterruptFlag::Raised()) {
            if (written) {
                // The interrupted reset has said where the scanner is.
                return "The adjustment area was written whole. " + files;
            }
            return "Flash regions written before the failure stay written. " + files +
                   " The scanner is left in its boot program; 'hxd118ctl reset' brings back "
                   "its firmware, then run adjust dokotai again to write the whole adjustment "
                   "area.";
        }
        std::string text = "Flash regions written before the failure stay written. " + files;
        // If this reset throws a CCmdError, Guarded replaces the whole text with its "did not
        // answer" message.
        BackToFirmware(context);
        return text +
               " The scanner was reset from its boot program to its firmware; run adjust dokotai "
               "again to write the whole adjustment area.";
    };
}

// file_size throws if the smoothed file is missing, so this is called only after a successful run.
json DokotaiJson(const CDokotaiAdjustment& dokotai, int entries) {
    return {{"entries", entries},
            {"file", dokotai.SmoothedFile().string()},
            {"rawFile", dokotai.RawFile().string()},
            {"flashAddress", CAdjustDataWriter::kAreaStart},
            {"bytes", std::filesystem::file_size(dokotai.SmoothedFile())}};
}

const std::vector<std::string> kDokotaiMarkers = {"\tOffsetAdjustment result---",
                                                  "\tLightAdjustment result---",
                                                  "\tGainAdjustment result---", "write flash OK"};

void Dokotai(CCtlContext& context, const CCtlArguments&) {
    CScannerCorvid& s = context.Scanner();
    // Refused before any file or sheet is touched.
    if (s.IsBootMode()) {
        throw CCmdError("The scanner runs its boot program; reset it before adjusting.");
    }
    CDokotaiAdjustment dokotai(s);
    int entries = 0;
    CCtlAdjustRun run(context, "Dokotai adjustment", Steps(kDokotaiMarkers, 13));
    bool written = false;
    Guarded(context, DokotaiLeft(dokotai, written), [&] {
        run.Run([&](CScannerCorvid&) { entries = dokotai.Run(); });
        // Set before the reset, so a failure in BackToFirmware is told apart from one during the
        // write.
        written = true;
        BackToFirmware(context);
    });
    context.Print(DokotaiJson(dokotai, entries),
                  "Dokotai correction data: " + std::to_string(entries) + " entries in " +
                      dokotai.SmoothedFile().string() + " (raw: " + dokotai.RawFile().string() +
                      "), written to flash at 10080000h.\n");
}

void SaveColourModes(CCtlContext& context, const CCtlArguments&) {
    CScannerCorvid& s = context.Scanner();
    // The other modes keep what the scanner has; Gray takes the values it works with now.
    s.ReadColourModeValues();
    s.ReadAdjustmentData();
    std::string log;
    // Collects the log lines the save writes, to print them with the result.
    s.SetLogWriter([&log](const std::string& line) { log += line; });
    try {
        s.SaveColourModeValues();
    } catch (...) {
        // The writer is cleared on both paths, since it refers to the local log, which ends with
        // this function.
        s.SetLogWriter({});
        throw;
    }
    s.SetLogWriter({});
    context.Print({{"gray", ValuesJson(s, tagSETTING::kWorkingGroup)}},
                  log + "Colour-mode values sent to the scanner.\n");
}

// Refused before any file or sheet is touched.
void F1(CCtlContext& context, const CCtlArguments&) {
    CScannerCorvid& s = context.Scanner();
    if (s.IsBootMode()) {
        throw CCmdError("The scanner runs its boot program; reset it before adjusting.");
    }
    CRegistrationAdjustment::Preview preview;
    CDokotaiAdjustment dokotai(s);
    int entries = 0;
    std::vector<std::string> markers = kDokotaiMarkers;
    // Both steps share one run object, whose total of 17 counts across both runs.
    CCtlAdjustRun run(context, "F1 adjustment", Steps(markers, 17));
    // As in the desktop tool, a failed registration is reported and the sequence goes on to
    // the Dokotai step; the command still fails at the end, so that nobody takes the
    // registration for done.
    std::optional<CCmdError> registrationError;
    try {
        Guarded(context, PreviewRegistrationLeft, [&] {
            run.Run([&](CScannerCorvid& scanner) {
                preview = CRegistrationAdjustment(scanner).PreviewRegistration();
            });
        });
    } catch (const CCmdError& error) {
        // Only a stop request ends the sequence here; any other registration error is kept for the
        // end.
        if (CInterruptFlag::Raised()) {
            throw;  // asked to stop: the Dokotai step does not start
        }
        registrationError = error;
    }
    context.Err() << "No.1\n\nWait!\nA minute to complete for Light Adjustment.\n" << std::flush;
    bool written = false;
    Guarded(context, DokotaiLeft(dokotai, written), [&] {
        run.Run([&](CScannerCorvid&) { entries = dokotai.Run(); });
        // Set before the reset, so a failure in BackToFirmware is told apart from one during the
        // write.
        written = true;
        BackToFirmware(context);
    });
    if (registrationError) {
        context.Err() << "Dokotai correction data (" << entries
                      << " entries) written to flash; the registration adjustment failed.\n";
        // Thrown only after the Dokotai step has written its data, so the command still fails.
        throw *registrationError;
    }
    json result = {{"registration", {{"edge", preview.edge}, {"value", preview.value}}},
                   {"dokotai", DokotaiJson(dokotai, entries)}};
    context.Print(result, "Registration value " + std::to_string(preview.value) +
                              " written; Dokotai correction data (" + std::to_string(entries) +
                              " entries) written to flash.\nCompleted\n");
}

CCtlCommand Adjust(const char* name, const char* summary, const char* details,
                   std::vector<CCtlOption> options,
                   std::function<void(CCtlContext&, const CCtlArguments&)> run) {
    // Every command made here sits under "adjust", with the same empty field and two zero fields.
    return {{"adjust", name}, "", summary, details, std::move(options), 0, 0, std::move(run)};
}

}  // namespace

// Each command's level requirement is set on the entry just pushed. The two read commands at the
// end get no level requirement set here.
std::vector<CCtlCommand> AdjustCommands() {
    std::vector<CCtlCommand> c;
    c.push_back(
        Adjust("leds", "adjust every LED channel of both sides to its target",
               "The full LED adjustment: offsets, dark and saturation levels, then a closed loop\n"
               "of reference reads per LED channel. The results are the adjusted LED values of\n"
               "this run; nothing is stored in the scanner.\n"
               "JSON: leds {front, back}, gains, offsets, reads, dark, saturation.",
               kReadOptions, Leds));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::TestScan);
    c.push_back(
        Adjust("anapro", "adjust the analog processor's offsets and gains",
               "Runs the LED adjustment first (the gain loop lights the sensor with its results),\n"
               "then offset, gain and offset of the analog processor. Fails with\n"
               "\"Adjustment failed.\" when a dark level cannot be brought into range or the gain\n"
               "loop does not settle. Nothing is stored in the scanner's flash.\n"
               "JSON: gains, offsets, leds, dark.",
               kReadOptions, Anapro));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::TestScan);
    c.push_back(
        Adjust("quick", "the quick lamp and analog adjustment",
               "Offset, light, gain and offset steps at the resolution and colour chosen, as\n"
               "before measurement scans; the values are sent to the scanner for the next scans.\n"
               "JSON: gains, offsets, leds (working values), levels {front, back}.",
               kReadOptions, Quick));
    // Runs before the scan of the registration adjustment and of the Dcon Check window.
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::RegistrationAdjustment);
    c.push_back(
        Adjust("shading", "check the black and white references and compute shading data",
               "The bit adjustment with the values the scanner holds now: a black reference with\n"
               "the LEDs off and a white one, each column checked against its limits (\"Black\n"
               "Level Error - Front\", ...). JSON: columns, black and coefficients {min, max}.",
               kReadOptions, Shading));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::TestScan);
    c.push_back(
        Adjust("connect-check", "check that both image sensors are connected and lit",
               "Lights the back side, then the front side, and fails when the darkest column\n"
               "stays below the threshold (a loose connector or a dirty sensor glass).",
               {}, ConnectCheck));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::AnaproAdjustment);
    c.push_back(Adjust("sensors-all",
                       "the sensor adjustment sequence: LEDs, anapro and bit adjustment",
                       "JSON: the adjusted gains, offsets and leds, and the shading data summary.",
                       kReadOptions, SensorsAll));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::TestScan);
    c.push_back(
        Adjust("preview-registration", "the main window's registration adjustment",
               "Writes -24, scans a preview of the sheet on the tray, finds its top edge and\n"
               "writes the registration value (limited to -18..18). The preview is saved as\n"
               "PreViewFront.bmp in the temporary folder; --picture saves it as PNG with the\n"
               "columns searched, the edges found and the value written drawn on it.\n"
               "JSON: edge, value, preview, picture.",
               {kPictureOption}, PreviewRegistration));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::RegistrationAdjustment);
    c.push_back(
        Adjust("registration", "the full registration adjustment (three positions on an HXD-118)",
               "Needs three chart sheets on the tray on an HXD-118 (one per position: left,\n"
               "centre, right; one sheet on other models). Feeds a sheet per position, finds its\n"
               "edges on both sides and writes the on, off and FB offset values. --picture\n"
               "saves each position's front side with its edges and values drawn on it.\n"
               "JSON: the stored values, picture.",
               {kPictureOption}, Registration));
    // The full registration adjustment runs only inside the double-feed adjustment.
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::DfdAdjustment);
    c.push_back(
        Adjust("dfd", "the double-feed detection adjustment",
               "Needs paper on the tray: finds the light value with the first sheet, then feeds\n"
               "up to four more and moves the detection target until the coefficient meets it\n"
               "(at most five sheets). Ends with \"NG   N\" when it does not.\n"
               "JSON: light, target, coefficient, sheets (the sheets fed).",
               {}, DoubleFeed));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::DfdAdjustment);
    c.push_back(Adjust("feed-sensor", "set the tray's feed sensor reference",
                       "Averages ten readings of the empty tray and writes the reference.\n"
                       "JSON: reference.",
                       {}, FeedSensor));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::DocumentSensorAdjustment);
    c.push_back(
        Adjust("scale-rate", "the feed-direction scale rate from the chart's marks",
               "Writes 100 %, scans the chart and writes reference length / measured length.\n"
               "A ratio beyond \"Scale Max\" percent fails and leaves 32768. The reference\n"
               "length and the edge search settings are read from section [ScaleAdjust] of\n"
               "the tool INI file (MesurementLength, default 276.5 mm;\n"
               "EdgeSearchType, EdgeSearchSlice, EdgeSearchStartLine, EdgeSearchSpanLine).\n"
               "JSON: scaleRate, ratio, measuredMm, rightLine, leftLine.",
               {}, ScaleRate));
    // No window offers it; it writes the scale rate that every later image's length follows,
    // engineering work like the other adjustments that no window of a lower level offers.
    c.back().level = CCtlLevelRequirement::AtLeast(UserLevel::Administrator);
    c.push_back(
        Adjust("dokotai", "collect the Dokotai correction data and write it to flash",
               "Needs a sheet on the tray. Writes Dokotai.dat and DokotaiRaw.dat in the\n"
               "temporary folder, writes Dokotai.dat to flash at 10080000h (verified), then\n"
               "resets the scanner back into its firmware.\n"
               "JSON: entries, file, rawFile, flashAddress, bytes.",
               {}, Dokotai));
    // The second step of the F1 sequence.
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::F1Sequence);
    c.push_back(Adjust("save-color-modes",
                       "store the scanner's working values as its Gray colour mode",
                       "Reads the colour-mode values and the working adjustment values from the\n"
                       "scanner, makes the working ones the Gray values and sends the page back.\n"
                       "The page carries the Gray LED values and gain and offset bytes 0 and 1;\n"
                       "the log lines printed show every value sent.",
                       {}, SaveColourModes));
    // The sensor monitor's "&Save To Flash".
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::CmosMonitor);
    c.push_back(Adjust("f1", "the F1 adjustment sequence: preview registration, then Dokotai",
                       "Needs a chart sheet for the preview and one for the Dokotai collection.\n"
                       "A failed registration is reported and the Dokotai step still runs; the\n"
                       "command then exits 1 with the registration's error.\n"
                       "JSON: registration {edge, value}, dokotai {...}.",
                       {}, F1));
    c.back().level = CCtlLevelRequirement::Offering(LevelAction::F1Sequence);
    // A read without the "adjust" prefix; it feeds no sheet and runs no procedure.
    c.push_back({{"registration"},
                 "",
                 "read the stored registration values",
                 "JSON: off, on, fbOffset, value, left, centre, right.",
                 {},
                 0,
                 0,
                 ReadRegistration});
    // A read without the "adjust" prefix; it feeds no sheet and runs no procedure.
    c.push_back({{"scale-rate"},
                 "",
                 "read the scale rate and the user scale rate",
                 "JSON: scaleRate, userScaleRate (32768 = 100 %).",
                 {},
                 0,
                 0,
                 ReadScaleRate});
    return c;
}

}  // namespace ctl
