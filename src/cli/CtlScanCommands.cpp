#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "cli/CCtlAdjustRun.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlOutputFile.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"
#include "device/CCmdError.h"
#include "scan/BitmapFile.h"
#include "scan/CImage.h"
#include "scan/CMessageString.h"

namespace ctl {

namespace {

constexpr std::uint64_t kDefaultDpi = 300;

// The scanner's raw line formats (segment interleaving, dummy pixels) are defined at 300 and
// 600 dpi only; at any other resolution the lines would be unpacked into the wrong columns.
std::uint16_t ParseResolution(const std::optional<std::string>& text) {
    if (!text) {
        return kDefaultDpi;
    }
    const std::uint64_t dpi = ParseDecimal(*text, "--dpi", 1, 0xFFFF);
    if (dpi != 300 && dpi != 600) {
        throw CCtlUsageError("--dpi must be 300 or 600, not " + *text);
    }
    return static_cast<std::uint16_t>(dpi);
}

void WriteBitmap(const CImage& image, CCtlOutputFile& file) {
    std::string error;
    if (!imagefiles::WriteImageAsBitmap(image, file.Writer(), &error)) {
        throw std::runtime_error(error);
    }
}

// The writers produce one format each; a name that promises another would mislead whoever
// opens the file later. A name without an extension (or a device such as /dev/null) is
// taken as it is.
void CheckExtension(const std::filesystem::path& file, std::initializer_list<const char*> allowed) {
    std::string extension = file.extension().string();
    if (extension.empty()) {
        return;
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string names;
    for (const char* name : allowed) {
        if (extension == name) {
            return;
        }
        names += (names.empty() ? "" : " or ") + std::string(name);
    }
    throw CCtlUsageError("--out '" + file.string() + "': this command writes " + names +
                         " files, not " + file.extension().string());
}

nlohmann::json ImageJson(const CImage& image, const std::filesystem::path& path) {
    return {{"file", path.string()}, {"width", image.width}, {"height", image.height}};
}

// "page.bmp" -> "page_front.bmp" and "page_back.bmp".
std::filesystem::path SideFile(const std::filesystem::path& file, const char* side) {
    std::filesystem::path named = file;
    named.replace_filename(file.stem().string() + "_" + side + file.extension().string());
    return named;
}

// Lamp and analog front end set for this resolution and colour, as before every
// measurement scan; the reference reads exist at 300 and 600 dpi only, so the other
// resolutions take the values found at 300.
void QuickAdjustment(CCtlContext& context, CScannerCorvid& scanner, std::uint16_t dpi,
                     int samplesPerPixel) {
    const std::uint16_t readDpi = dpi == 600 ? 600 : 300;
    scanner.dataOrder = 16;
    scanner.xResolution = scanner.yResolution = readDpi;
    scanner.samplesPerPixel = static_cast<std::uint16_t>(samplesPerPixel);
    scanner.imageComposition = samplesPerPixel == 3 ? 5 : 2;
    CCtlAdjustRun run(context, "Quick adjustment", {{}, 0});
    run.Run([](CScannerCorvid& s) { s.AdjustLampAnapro(false); });
    scanner.acquisitionMode = 0;
}

void Scan(CCtlContext& context, const CCtlArguments& arguments) {
    const auto out = arguments.Value("--out");
    const std::uint16_t dpi = ParseResolution(arguments.Value("--dpi"));
    const bool duplex = arguments.Has("--duplex");
    if (arguments.Has("--gray") && arguments.Has("--color")) {
        throw CCtlUsageError("choose one of --gray and --color");
    }
    const bool colour = arguments.Has("--color");
    const int samplesPerPixel = colour ? 3 : 1;
    const auto widthText = arguments.Value("--width");
    const auto lengthText = arguments.Value("--length");
    if (duplex && (widthText || lengthText)) {
        throw CCtlUsageError("a duplex scan takes the whole sheet; leave out --width and --length");
    }

    const std::filesystem::path file(*out);
    CheckExtension(file, {".bmp"});
    // The files are opened before the sheet moves: a path that cannot be written must not
    // cost a sheet (and a count on the counter). Both sides appear together or not at all.
    const std::filesystem::path frontPath = duplex ? SideFile(file, "front") : file;
    CCtlOutputFile frontFile(frontPath);
    std::optional<CCtlOutputFile> backFile;
    if (duplex) {
        backFile.emplace(SideFile(file, "back"));
    }

    CScannerCorvid& scanner = context.Scanner();
    if (scanner.IsBootMode()) {
        throw CCmdError("The scanner runs its boot program; reset it before scanning.");
    }
    if (!arguments.Has("--no-adjust")) {
        QuickAdjustment(context, scanner, dpi, samplesPerPixel);
    }
    scanner.duplex = duplex ? 1 : 0;
    scanner.SetResolution(dpi);
    const std::int32_t maxWidth = scanner.MaxWidth();
    const std::int32_t maxLength = scanner.MaxLength();
    const std::int32_t width = widthText ? static_cast<std::int32_t>(ParseDecimal(
                                               *widthText, "--width", 1, std::max(maxWidth, 1)))
                                         : maxWidth;
    const std::int32_t length = lengthText
                                    ? static_cast<std::int32_t>(ParseDecimal(
                                          *lengthText, "--length", 1, std::max(maxLength, 1)))
                                    : 0;

    std::ostringstream text;
    nlohmann::json result = {{"dpi", dpi}, {"duplex", duplex}, {"color", colour}};
    const char* depth = colour ? " in 24-bit colour" : "";
    try {
        if (!duplex) {
            const std::unique_ptr<CImage> image = scanner.Acquisition().ScanSheet(
                0, 0, width, length, dpi, dpi, lengthText ? false : true, false, samplesPerPixel);
            WriteBitmap(*image, frontFile);
            frontFile.Commit();
            result["front"] = ImageJson(*image, frontPath);
            text << "Scanned " << image->width << " x " << image->height << " pixels at " << dpi
                 << " dpi" << depth << " to " << frontPath.string() << '\n';
        } else {
            CImage front;
            CImage back;
            // With the sensor correction the two sides come apart, aligned on the sheet.
            scanner.Acquisition().ScanDuplexSheet(front, back, true, samplesPerPixel);
            WriteBitmap(front, frontFile);
            WriteBitmap(back, *backFile);
            frontFile.Finish();
            backFile->Finish();
            frontFile.Commit();
            backFile->Commit();
            result["front"] = ImageJson(front, frontPath);
            result["back"] = ImageJson(back, backFile->Target());
            text << "Scanned both sides at " << dpi << " dpi" << depth << ": " << frontPath.string()
                 << " (" << front.width << " x " << front.height << "), "
                 << backFile->Target().string() << " (" << back.width << " x " << back.height
                 << ")\n";
        }
    } catch (int) {
        // The acquisition's way of saying that the image could not be allocated.
        throw CCmdError("Not enough memory.");
    }
    // The desktop tool shows such notices (the paper did not leave in time) in a message box
    // and keeps the image; here they go to standard error beside the result.
    while (const std::unique_ptr<CMessage> notice = scanner.NoticeQueue().Get(false)) {
        if (const auto* message = dynamic_cast<const CMessageString*>(notice.get())) {
            context.Err() << "hxd118ctl: " << message->Text() << '\n';
        }
    }
    context.Print(result, text.str());
}

// The dump lights the sheet with the adjusted values the scanner object holds. A fresh
// process has none (all zero, a black dump), so it takes the ones the scanner holds.
void TakeScannersAdjustment(CScannerCorvid& scanner) {
    scanner.ReadAdjustmentData();
    std::copy_n(scanner.gains[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                scanner.gains[tagSETTING::kAdjustedGroup]);
    std::copy_n(scanner.offsets[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                scanner.offsets[tagSETTING::kAdjustedGroup]);
    scanner.adjustedLeds[0] = scanner.workingLeds[0];
    scanner.adjustedLeds[1] = scanner.workingLeds[1];
}

void ScanRaw(CCtlContext& context, const CCtlArguments& arguments) {
    const auto out = arguments.Value("--out");
    const std::filesystem::path file(*out);
    CheckExtension(file, {".tif", ".tiff"});
    CScannerCorvid& scanner = context.Scanner();
    if (scanner.IsBootMode()) {
        throw CCmdError("The scanner runs its boot program; reset it before scanning.");
    }
    TakeScannersAdjustment(scanner);
    // The side files go to the working folder (and the temporary folder) as the desktop
    // tool writes them; the output names each one.
    const std::vector<std::filesystem::path> written = scanner.Acquisition().RawDump(file);
    if (written.empty()) {
        // The dump declines a set-up it cannot read, with a notice instead of an error.
        throw CCmdError("not line order");
    }
    nlohmann::json sideFiles = nlohmann::json::array();
    std::string text = "Raw dump written to " + written.front().string() + "\n";
    for (std::size_t i = 1; i < written.size(); ++i) {
        sideFiles.push_back(written[i].string());
        text += "Side file:          " + written[i].string() + "\n";
    }
    context.Print({{"file", written.front().string()}, {"side_files", sideFiles}}, text);
}

}  // namespace

std::vector<CCtlCommand> ScanCommands() {
    std::vector<CCtlCommand> commands;
    commands.push_back(
        {{"scan"},
         "",
         "scan one sheet to a bitmap (8-bit gray or 24-bit colour)",
         "Feeds one sheet from the tray and writes it as an uncompressed Windows bitmap:\n"
         "8-bit gray (the default) or, with --color, 24-bit colour.\n"
         "Simplex: FILE.bmp. Duplex: FILE_front.bmp and FILE_back.bmp, the two sides\n"
         "aligned by the scanner's sensor position correction; both appear, or neither.\n"
         "The files are checked before the sheet is fed.\n"
         "Without --width the full width at the resolution; without --length the whole\n"
         "sheet. Both are for simplex scans only.\n"
         "Before the sheet is fed the quick lamp and analog adjustment sets the LEDs,\n"
         "gains and offsets for the resolution and colour (at 300 dpi for 100 and 200);\n"
         "--no-adjust scans with the values the scanner holds instead.\n"
         "JSON: dpi, duplex, color, front and (duplex) back, each {file, width, height}.",
         {{"--dpi", "N", "resolution, 300 or 600 (default 300)"},
          {"--gray", "", "8-bit gray (the default; not with --color)"},
          {"--color", "", "24-bit colour (red, green and blue)"},
          {"--duplex", "", "both sides of the sheet"},
          {"--no-adjust", "", "skip the quick lamp and analog adjustment"},
          {"--width", "PX", "width in pixels from the left edge"},
          {"--length", "LINES", "length in lines from the top"},
          {"--out", "FILE.bmp", "the bitmap to write", true}},
         0,
         0,
         Scan});
    // It feeds a sheet, which the counters count, and leaves the quick adjustment's values in
    // the scanner, as the Dcon Check window's preview scan does.
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::DconCheck);
    commands.push_back(
        {{"scan", "raw"},
         "",
         "the raw 12-bit engineering dump to a TIFF file",
         "Scans with the gains, offsets and LED values the scanner holds, colour\n"
         "filters off, and writes the raw 12-bit data as TIFF, with the 8-bit bitmap\n"
         "shading.bmp in the current folder (replacing one of that name). The side\n"
         "files are named in the output and appear only when the whole dump succeeds.\n"
         "The scanner's adjustment values are left as they were, also on failure.\n"
         "JSON: file, side_files (a list of paths).",
         {{"--out", "FILE.tif", "the TIFF file to write", true}},
         0,
         0,
         ScanRaw});
    // The engineering settings window's dump.
    commands.back().level = CCtlLevelRequirement::Offering(LevelAction::TestScan);
    return commands;
}

}  // namespace ctl
