#include "qa/CCmosCheckProcedure.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CSumBuf.h"
#include "base/COwnFile.h"
#include "device/CCmdError.h"

namespace {

std::array<std::uint16_t, 7> LedValues(const tagLEDSET& set) {
    return {set.Red,           set.Green,        set.Blue, set.OppositeRed,
            set.OppositeGreen, set.OppositeBlue, set.YG};
}

// Column titles of the data file: the six planes as the duplex colour read lays them out.
constexpr const char* kPlaneTitles[6] = {"Front Red",  "Back Red",   "Front Green",
                                         "Back Green", "Front Blue", "Back Blue"};

}  // namespace

CCmosCheckProcedure::CCmosCheckProcedure(Context context, CScannerCorvid& scanner)
    : CCheckProcedure(std::move(context)), scanner_(scanner) {}

CCmosCheckProcedure::~CCmosCheckProcedure() {
    RequestStop();
    Wait();
}

void CCmosCheckProcedure::Log(const char* format, ...) const {
    char text[1024];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    scanner_.LogLine(text);
}

std::filesystem::path CCmosCheckProcedure::DataFilePath(int colour) const {
    return scanner_.Acquisition().TempFolder() /
           (std::string(kColourNames[static_cast<std::size_t>(colour)]) + " LED Response Data.log");
}

void CCmosCheckProcedure::PrepareScanSettings() {
    CScannerCorvid& s = scanner_;
    s.duplex = 1;
    s.bitsPerSample = 8;
    s.samplesPerPixel = 3;
    // No lighting or dropout colour: the check lights one colour at a time itself, and a
    // lighting colour "red only" with the dropout "red" would make the quick adjustment's
    // light step switch every front LED off, so that no colour could ever read white.
    for (int side : {tagSETTING::kFront, tagSETTING::kBack}) {
        s.filterA[side] = 0;
        s.filterB[side] = 0;
    }
    s.SetResolution(300);
    s.length = s.MaxLength();
    s.dataOrder = 16;
    s.bytesPerLine = s.BytesPerLineFor(s.width);
    s.fullLength = 0;
}

void CCmosCheckProcedure::LogLedValues() {
    const tagLEDSET& front = scanner_.workingLeds[tagSETTING::kFront];
    const tagLEDSET& back = scanner_.workingLeds[tagSETTING::kBack];
    Log("LED Value are Front(R, G, B) = (%d, %d, %d),   Back(R, G, B) = (%d, %d, %d)\n", front.Red,
        front.Green, front.Blue, back.Red, back.Green, back.Blue);
}

int CCmosCheckProcedure::Check() {
    {
        std::lock_guard lock(dataFilesMutex_);
        dataFiles_.clear();
    }
    Status().PostLines({kName, "Checking the sensor."});
    Pause();
    if (StopRequested()) {
        return -1;
    }
    bool failed = false;
    try {
        PrepareScanSettings();
        scanner_.TestUnitReady();
        scanner_.AdjustLampAnapro(true);

        const std::array<std::uint16_t, 7> remembered =
            LedValues(scanner_.workingLeds[tagSETTING::kFront]);
        scanner_.acquisitionMode = 253;
        LogLedValues();
        const auto* gain = scanner_.gains[tagSETTING::kWorkingGroup];
        const auto* offset = scanner_.offsets[tagSETTING::kWorkingGroup];
        Log("Gain f(%d, %d, %d, %d), b(%d, %d, %d, %d)\n", gain[0], gain[3], gain[4], gain[5],
            gain[1], gain[6], gain[7], gain[8]);
        Log("Offset f(%d, %d, %d, %d), b(%d, %d, %d, %d)\n", offset[0], offset[3], offset[4],
            offset[5], offset[1], offset[6], offset[7], offset[8]);

        blackMin_ = SettingInt("BlackLevel.Min", 0);
        blackMax_ = SettingInt("BlackLevel.Max", 960);
        whiteMin_ = SettingInt("WhiteLevel.Min", 1280);
        whiteMax_ = SettingInt("WhiteLevel.Max", 3680);

        litResponse_ = {};
        litDrive_ = {};
        for (int colour = 0; colour < 3; ++colour) {
            if (StopRequested()) {
                return -1;
            }
            if (!TestColour(colour, remembered)) {
                failed = true;
            }
        }
        if (failed) {
            AddLedAloneItems();
        }
    } catch (const CCmdError& error) {
        Status().PostLines({kName, error.Text()});
        return -1;
    }
    Status().PostLines({kName, "Completed."});
    Pause();
    return failed ? -1 : 0;
}

bool CCmosCheckProcedure::TestColour(int colour, const std::array<std::uint16_t, 7>& remembered) {
    tagLEDSET& front = scanner_.workingLeds[tagSETTING::kFront];
    front = tagLEDSET{};
    std::uint16_t* values[7] = {&front.Red,         &front.Green,         &front.Blue,
                                &front.OppositeRed, &front.OppositeGreen, &front.OppositeBlue,
                                &front.YG};
    // Colour c lights its own LED and its opposite one.
    *values[colour] = remembered[static_cast<std::size_t>(colour)];
    *values[colour + 3] = remembered[static_cast<std::size_t>(colour + 3)];

    const std::int32_t rate = SettingInt("NGPixelsRateMax", 5);
    std::array<Plane, kPlanes> planes;
    for (Plane& plane : planes) {
        plane.minimum = static_cast<std::uint32_t>(blackMin_);
        plane.maximum = static_cast<std::uint32_t>(blackMax_);
    }
    Plane& lit = planes[static_cast<std::size_t>(2 * colour)];
    lit.minimum = static_cast<std::uint32_t>(whiteMin_);
    lit.maximum = static_cast<std::uint32_t>(whiteMax_);

    // The quick adjustment's reads leave bytes per line for the samples per pixel of their
    // last read; the colour read needs them for three.
    scanner_.SetWidth(scanner_.width);
    CSumBuf buffer;
    for (int read = 0; read < 6; ++read) {
        scanner_.Acquisition().ReadReferenceLines(buffer, colour == 0, 0);
    }

    const std::size_t n = buffer.Columns() / kPlanes;
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t k = 0; k < kPlanes; ++k) {
            Plane& plane = planes[k];
            const std::uint32_t v = buffer[k * n + p];
            if (v < plane.minimum || v > plane.maximum) {
                Log("NG! pData:%d Min:%d Max:%d\n", static_cast<int>(v),
                    static_cast<int>(plane.minimum), static_cast<int>(plane.maximum));
                ++plane.ngCount;
            }
        }
    }

    // The light of this colour's LEDs alone: the lit front plane above the two unlit ones.
    if (n > 0) {
        double mean[3] = {0, 0, 0};
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t p = 0; p < n; ++p) {
                mean[k] += buffer[2 * k * n + p];
            }
            mean[k] /= static_cast<double>(n);
        }
        const auto c = static_cast<std::size_t>(colour);
        litResponse_[c] = mean[c] - (mean[0] + mean[1] + mean[2] - mean[c]) / 2.0;
        litDrive_[c] = static_cast<std::uint32_t>(remembered[c]) + remembered[c + 3];
    }

    LogLedValues();
    Log("Gain (%d, %d)   Offset (%d, %d)\n", scanner_.gains[tagSETTING::kWorkingGroup][0],
        scanner_.offsets[tagSETTING::kWorkingGroup][0],
        scanner_.gains[tagSETTING::kWorkingGroup][1],
        scanner_.offsets[tagSETTING::kWorkingGroup][1]);

    bool passed = true;
    const char* litName = kColourNames[static_cast<std::size_t>(colour)];
    // A negative rate would make every plane fail: it counts as 0.
    const std::size_t allowed = n * static_cast<std::size_t>(std::max(rate, 0)) / 100;
    // The duplex colour read holds each colour's front plane, then its back plane: the front
    // planes 0, 2 and 4 are tested, the back planes only logged.
    for (std::size_t k = 0; k < 3; ++k) {
        const char* planeName = kColourNames[k];
        const Plane& tested = planes[2 * k];
        Log("%s LED Response test - %s data : %d / %d\n", litName, planeName,
            static_cast<int>(tested.ngCount), static_cast<int>(n));
        const std::string item =
            std::string(litName) + " LED Response test - " + planeName + " data";
        const bool planePassed = tested.ngCount <= allowed;
        if (!planePassed) {
            RecordItem(item, "NG");
            passed = false;
        }
        AddLineItem({std::string(kName) + "." + item,
                     std::to_string(tested.ngCount) + " / " + std::to_string(n), "",
                     std::to_string(allowed), planePassed ? "OK" : "NG"});
    }

    if (scanner_.VerboseLog()) {
        WriteDataFile(colour, buffer, n);
    }
    return passed;
}

void CCmosCheckProcedure::AddLedAloneItems() {
    double perStep[3] = {0, 0, 0};
    double brightest = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        if (litDrive_[c] != 0) {
            perStep[c] = litResponse_[c] / litDrive_[c];
            brightest = std::max(brightest, perStep[c]);
        }
    }
    // With no colour giving light there is nothing to compare against.
    if (brightest <= 0) {
        return;
    }
    const double low = brightest / 4;
    const auto text = [](double value) {
        char number[32];
        std::snprintf(number, sizeof number, "%.3f", value);
        return std::string(number);
    };
    for (std::size_t c = 0; c < 3; ++c) {
        if (litDrive_[c] == 0) {
            continue;
        }
        Log("%s LED alone : %s per drive step (drive %u)\n", kColourNames[c],
            text(perStep[c]).c_str(), static_cast<unsigned>(litDrive_[c]));
        AddLineItem({std::string(kName) + "." + kColourNames[c] + " LED alone",
                     text(perStep[c]) + " per drive step", text(low), "",
                     perStep[c] < low ? "NG" : "OK"});
    }
}

std::vector<std::filesystem::path> CCmosCheckProcedure::DataFiles() const {
    std::lock_guard lock(dataFilesMutex_);
    return dataFiles_;
}

void CCmosCheckProcedure::WriteDataFile(int colour, const CSumBuf& buffer, std::size_t n) {
    std::filesystem::path path;
    try {
        path = DataFilePath(colour);
    } catch (const CCmdError&) {
        return;  // no temporary folder: the file is skipped like one that cannot be opened
    }
    // The temporary folder may be one others write to ($TMPDIR=/tmp): a link, FIFO or
    // another user's file planted under the name is not followed or emptied; the file is
    // then skipped like one that cannot be opened.
    COwnFile file(path, COwnFile::Access::Replace, 0600);
    if (!file.IsOpen()) {
        return;
    }
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%s\t%s\r\n", kPlaneTitles[0], kPlaneTitles[1],
                  kPlaneTitles[2], kPlaneTitles[3], kPlaneTitles[4], kPlaneTitles[5]);
    text += line;
    for (std::size_t p = 0; p < n; ++p) {
        std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d\r\n", static_cast<int>(buffer[p]),
                      static_cast<int>(buffer[n + p]), static_cast<int>(buffer[2 * n + p]),
                      static_cast<int>(buffer[3 * n + p]), static_cast<int>(buffer[4 * n + p]),
                      static_cast<int>(buffer[5 * n + p]));
        text += line;
    }
    if (file.WriteAll(text.data(), text.size())) {
        std::lock_guard lock(dataFilesMutex_);
        dataFiles_.push_back(path);
    }
}
