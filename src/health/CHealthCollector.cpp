/*
 * Builds a scanner health report in stages: firmware, version and model; serial and total count;
 * component versions; error log; service intervals; registration and scale; the adjusted LED, gain
 * and offset values; then the white and black reference lines. Most stages run inside part, which
 * turns a CCmdError or runtime_error into an unknown attribute carrying the reason, so the later
 * stages still run. In boot mode only the component versions are read before the report ends.
 * HealthSettingsGuard restores the scanner object's record when Collect returns, and after a
 * successful adjustment read it sends those read values back to the scanner. ReadLines runs only
 * when LED values were read, and it changes scan settings on the scanner object.
 */
#include "health/CHealthCollector.h"

#include <ctime>
#include <numeric>
#include <stdexcept>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CLightAdjustment.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "Scanner/adjust/CSumBuf.h"
#include "base/CConfigLocations.h"
#include "base/CIniFile.h"
#include "base/CToolIniFile.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"
#include "health/CHealthRules.h"

namespace {

// Gives UTC time to the second in ISO 8601 form with a Z suffix; the 32-byte buffer holds the 20
// characters with room to spare. gmtime_r is the POSIX call.
std::string HealthUtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Index order matters: the side index picks workingLeds[side] and the halves of a read, and the
// colour index follows the Red, Green, Blue order of drives and of the gain and offset bytes.
const char* const kHealthSides[] = {"front", "back"};
const char* const kHealthColours[] = {"red", "green", "blue"};

std::vector<double> SumBufValues(const CSumBuf& buffer) {
    return {buffer.Values().begin(), buffer.Values().end()};
}

// A part that could not be read: one attribute in the unknown state that says why.
CHealthAttribute UnreadAttribute(const std::string& key, const std::string& name,
                                 const std::string& why) {
    // State stays kUnknown and value empty, so the attribute grades as unknown.
    CHealthAttribute a;
    a.key = key;
    a.name = name;
    a.advice = "Not measured: " + why;
    return a;
}

// The scanner object's settings as they were, and the scanner's working adjustment page
// sent back, whatever happens in between.
class HealthSettingsGuard {
public:
    explicit HealthSettingsGuard(CScannerCorvid& scanner)
        : scanner_(scanner), saved_(scanner.Record()) {}
    ~HealthSettingsGuard() {
        // The record is restored first, so SendAdjustmentData goes out after the saved values are
        // back in place.
        scanner_.Record() = saved_;
        if (sendBack_) {
            try {
                scanner_.SendAdjustmentData();
            } catch (const CCmdError&) {
                // The read already failed; the first error is the one to report.
            }
        }
    }
    HealthSettingsGuard(const HealthSettingsGuard&) = delete;
    HealthSettingsGuard& operator=(const HealthSettingsGuard&) = delete;
    // The working values read from the scanner are what must go back to it.
    void SendBackFromRecord() {
        // The snapshot is taken right after the read, so later changes, such as the scan settings
        // of ReadLines, are not kept.
        saved_ = scanner_.Record();
        sendBack_ = true;
    }

private:
    CScannerCorvid& scanner_;
    tagSETTING saved_;
    bool sendBack_ = false;
};

}  // namespace

CHealthCollector::CHealthCollector(CScannerCorvid& scanner, Settings settings)
    : scanner_(scanner), settings_(std::move(settings)) {}

CHealthReport CHealthCollector::Collect(const Progress& progress) {
    const auto step = [&](const std::string& text) {
        if (progress) {
            progress(text);
        }
    };
    // Each part runs on its own: one that fails leaves an unknown attribute saying why, and
    // the others are still measured.
    CHealthReport report;
    // Only these two exception types are turned into attributes; any other leaves Collect.
    const auto part = [&](const std::string& key, const std::string& name,
                          const std::function<void()>& read) {
        try {
            read();
        } catch (const CCmdError& error) {
            report.attributes.push_back(UnreadAttribute(key, name, error.what()));
        } catch (const std::runtime_error& error) {
            report.attributes.push_back(UnreadAttribute(key, name, error.what()));
        }
    };

    report.created = HealthUtcNow();
    report.simulated = settings_.simulated;
    report.firmware = scanner_.FirmwareRevision();
    report.model = scanner_.ModelLabel();
    // Read once. In boot mode serial and total count are skipped, so totalCount stays empty and
    // the service intervals are skipped too.
    const bool boot = scanner_.IsBootMode();

    step("Reading the serial number and the total count");
    if (!boot) {
        part("total_count", "Total count", [&] {
            report.serial = scanner_.ReadSerialNumber();
            report.totalCount = scanner_.ReadTotalCount();
        });
    }

    step("Reading the component versions");
    part("firmware", "Firmware versions", [&] {
        std::string expected;
        // Without a checker ini the expected version stays empty; the read is capped at 1024
        // characters.
        if (!settings_.checkerIni.empty()) {
            CToolIniFile(settings_.checkerIni).ReadString("MAIN", "Num", "", expected, 1024);
        }
        // Stops at the first index with no component, at most 100 indices.
        for (std::uint16_t index = 0; index < 100; ++index) {
            const auto component = scanner_.ReadComponent(index);
            if (!component) {
                break;
            }
            // Left out as the checker leaves it out: its version follows the main board's.
            if (component->device == "DFD SUB") {
                continue;
            }
            report.attributes.push_back(
                CHealthRules::Firmware(component->device, component->version, expected));
        }
    });

    // The component versions are still read in boot mode; this is the only attribute added after
    // them.
    if (boot) {
        report.attributes.push_back(UnreadAttribute(
            "scanner", "Scanner", "the scanner runs its boot program; reset it and ask again."));
        return report;
    }

    step("Reading the error log");
    part("errors.total", "Error log records", [&] {
        std::vector<std::string> times;
        std::vector<std::string> codes;
        scanner_.ReadErrorLog(commands::kMaxErrorLogRecords, times, codes);
        report.errorCodes = CHealthRules::ErrorCodes(times, codes);
        for (CHealthAttribute& a : CHealthRules::ErrorAttributes(report.errorCodes)) {
            report.attributes.push_back(std::move(a));
        }
    });

    if (report.totalCount) {
        // Without a tool ini, an empty CIniFile is passed on. A load error adds an unknown
        // attribute, and the intervals are still computed from whatever was loaded.
        CIniFile ini;
        if (!settings_.toolIni.empty()) {
            std::string error;
            ini = CIniFile::Load(settings_.toolIni, error);
            if (!error.empty()) {
                report.attributes.push_back(
                    UnreadAttribute("service_interval", "Service intervals", error));
            }
        }
        for (CHealthAttribute& a :
             CHealthRules::ServiceIntervals(ini, kIntervalsSection, *report.totalCount)) {
            report.attributes.push_back(std::move(a));
        }
    }

    const CScannerProfileSettings& limits = scanner_.ProfileSettings();
    step("Reading the registration and scale values");
    part("registration", "Registration", [&] {
        const CRegistrationData::Single single = CRegistrationData(scanner_).ReadSingle();
        const int limit = limits.Int("Resist Max");
        report.attributes.push_back(CHealthRules::Registration(
            "registration.on", "registration on value", -single.position.onNegated, limit));
        report.attributes.push_back(CHealthRules::Registration(
            "registration.off", "registration off value", single.position.off, limit));
    });
    part("scale_rate", "Scale rate", [&] {
        report.attributes.push_back(CHealthRules::ScaleRate(
            "scale_rate", "scale rate", scanner_.ReadScaleRate(), limits.Int("Scale Max")));
    });

    // Declared here so that it outlives ReadLines and acts only when Collect returns.
    HealthSettingsGuard guard(scanner_);
    step("Reading the adjusted LED, gain and offset values");
    bool haveValues = false;
    part("led_headroom", "LED drive headroom", [&] {
        scanner_.ReadAdjustmentData();
        // Called before any check, so the working values go back even when the no-LED test below
        // throws.
        guard.SendBackFromRecord();
        haveValues = true;
        const int gainMin = limits.Int("Gain Min");
        const int gainMax = limits.Int("Gain Max");
        const int offsetMin = limits.Int("Offset Min");
        const int offsetMax = limits.Int("Offset Max");
        const auto unlit = [](const tagLEDSET& set) {
            return set.Red == 0 && set.Green == 0 && set.Blue == 0;
        };
        // All six drives at zero means the scanner was never adjusted. haveValues is reset, so the
        // reference read is skipped.
        if (unlit(scanner_.workingLeds[0]) && unlit(scanner_.workingLeds[1])) {
            haveValues = false;
            throw std::runtime_error(
                "the scanner holds no LED values yet; run 'hxd118ctl adjust sensors-all' "
                "(or the sensor adjustment of the desktop tool) and ask again.");
        }
        for (int side = 0; side < 2; ++side) {
            const tagLEDSET& set = scanner_.workingLeds[side];
            const int drives[3] = {set.Red, set.Green, set.Blue};
            for (int c = 0; c < 3; ++c) {
                report.leds.push_back(
                    {kHealthSides[side], kHealthColours[c], drives[c], CLightAdjustment::kMaxLed});
            }
        }
        for (const CHealthLedDrive& led : report.leds) {
            report.attributes.push_back(CHealthRules::LedHeadroom(led));
        }
        for (int side = 0; side < 2; ++side) {
            for (int c = 0; c < 3; ++c) {
                // Front colours use bytes 3 to 5 and back colours 6 to 8; for example, back blue
                // is 3 + 3*1 + 2 = 8.
                const int byte = 3 + 3 * side + c;
                const std::string where = std::string(kHealthSides[side]) + "." + kHealthColours[c];
                report.attributes.push_back(CHealthRules::Register(
                    "gain." + where, "analog gain", kHealthSides[side], kHealthColours[c],
                    scanner_.gains[tagSETTING::kWorkingGroup][byte], gainMin, gainMax));
                report.attributes.push_back(CHealthRules::Register(
                    "offset." + where, "analog offset", kHealthSides[side], kHealthColours[c],
                    scanner_.offsets[tagSETTING::kWorkingGroup][byte], offsetMin, offsetMax,
                    false));
            }
        }
    });

    // The reference read needs the adjusted LED values.
    if (haveValues) {
        step("Reading the white and black reference");
        part("white_level", "White and black reference", [&] { ReadLines(report); });
    }
    return report;
}

void CHealthCollector::ReadLines(CHealthReport& report) {
    CScannerCorvid& s = scanner_;
    // The working values were made for gray (the blue LEDs are not lit in a gray
    // adjustment) or for colour; the white is read as they were made for, against the level
    // that adjustment aims at.
    const int unlit = CLightAdjustment::kMaxLed / 100;
    const bool colour = s.workingLeds[0].Blue > unlit || s.workingLeds[1].Blue > unlit;
    const int planes = colour ? 3 : 1;
    // A duplex read of the reference at the values the scanner works with: lit for the
    // white, with the LEDs held dark (acquisition mode 255) for the black.
    s.dataOrder = 16;
    s.duplex = 1;
    s.xResolution = s.yResolution = 300;
    s.imageComposition = colour ? 5 : 2;
    s.samplesPerPixel = static_cast<std::uint16_t>(planes);
    s.scanModeFlag = 0;
    s.additionalModeFlag = 0;
    CSumBuf reads[2];
    const std::int32_t modes[2] = {254, 255};
    for (int i = 0; i < 2; ++i) {
        s.acquisitionMode = modes[i];
        s.Acquisition().ReadEightLineStrip(reads[i]);
    }
    CSumBuf white[3];
    CSumBuf black[3];
    // A colour strip is split into thirds in red, green, blue order; a gray strip is used whole as
    // one plane.
    if (colour) {
        reads[0].SplitThirds(white[0], white[1], white[2]);
        reads[1].SplitThirds(black[0], black[1], black[2]);
    } else {
        white[0] = reads[0];
        black[0] = reads[1];
    }
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < planes; ++c) {
            CSumBuf halves[2][2];
            // Each plane's first half is the front side and its second half the back, picked by
            // halves[..][side]. Row 0 is white and row 1 is black.
            white[c].SplitHalves(halves[0][0], halves[0][1]);
            black[c].SplitHalves(halves[1][0], halves[1][1]);
            CHealthLineProfile line;
            line.side = kHealthSides[side];
            line.colour = colour ? kHealthColours[c] : "gray";
            line.whiteTarget = colour ? kColourWhiteTarget : kGrayWhiteTarget;
            line.whiteRaw = SumBufValues(halves[0][side]);
            line.blackRaw = SumBufValues(halves[1][side]);
            line.whiteShaded = CHealthRules::RelativeResponse(line.whiteRaw, line.blackRaw);
            // An empty black line gives a mean of 0 instead of dividing by zero.
            const double blackMean =
                line.blackRaw.empty()
                    ? 0.0
                    : std::accumulate(line.blackRaw.begin(), line.blackRaw.end(), 0.0) /
                          static_cast<double>(line.blackRaw.size());
            // The black after the correction removes each column's own dark level: what is
            // left is the spread around the mean.
            for (double v : line.blackRaw) {
                line.blackShaded.push_back(v - blackMean);
            }
            report.lines.push_back(std::move(line));
        }
    }
    // Attributes go in this order: every white level, then each line's black level and noise, then
    // one uniformity per side over all lines.
    for (const CHealthLineProfile& line : report.lines) {
        report.attributes.push_back(CHealthRules::WhiteLevel(line));
    }
    for (const CHealthLineProfile& line : report.lines) {
        report.attributes.push_back(CHealthRules::BlackLevel(line));
        report.attributes.push_back(CHealthRules::BlackNoise(line));
    }
    for (const char* side : kHealthSides) {
        report.attributes.push_back(CHealthRules::Uniformity(side, report.lines));
    }
}
