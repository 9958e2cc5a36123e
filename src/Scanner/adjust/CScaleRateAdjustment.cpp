/*
 * Measures the length of a chart in the feed direction and turns the deviation into a scale rate.
 * Run resets the scanner to 100 %, has the chart sheet fed and runs the quick adjustment's
 * finishing variant. It then scans one 300 dpi sheet and takes column profiles at one fifth and
 * four fifths of the width. Edge searches tuned from the "ScaleAdjust" INI section find each
 * profile's top and bottom. The shorter span is the measured length, and its ratio to the
 * reference is checked against the profile's "Scale Max" before RateFor's value is written.
 */
#include "Scanner/adjust/CScaleRateAdjustment.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CEdgeSearch.h"
#include "Scanner/adjust/CQuickAdjustment.h"
#include "base/CToolIniFile.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "scan/CImage.h"

namespace {

constexpr const char* kSection = "ScaleAdjust";
constexpr std::uint16_t kHundredPercent = 32768;

}  // namespace

// Scales the ratio so 1.0 gives 32768 and truncates toward zero, so 1.01 gives 33095. Only the low
// 16 bits are kept, so a ratio of 2.0 or more wraps (2.0 gives 0).
std::uint16_t CScaleRateAdjustment::RateFor(double ratio) {
    return static_cast<std::uint16_t>(static_cast<long long>(ratio * kHundredPercent) & 0xFFFF);
}

// A closed window around 1.0: scaleMaxPercent 2 accepts ratios from 0.98 to 1.02, both ends
// included.
bool CScaleRateAdjustment::Accepted(double ratio, int scaleMaxPercent) {
    const double s = scaleMaxPercent / 100.0;
    return ratio >= 1.0 - s && ratio <= 1.0 + s;
}

// Without an INI file the default is returned directly. With one, the default goes in as text so a
// missing key parses back to it, and atoi turns unparsable text into 0.
int CScaleRateAdjustment::IniInt(const char* key, int defaultValue) const {
    if (toolIni_ == nullptr) {
        return defaultValue;
    }
    const std::string text = toolIni_->ReadString(kSection, key, std::to_string(defaultValue));
    return std::atoi(text.c_str());
}

double CScaleRateAdjustment::IniDouble(const char* key, const char* defaultValue) const {
    const std::string text =
        toolIni_ != nullptr ? toolIni_->ReadString(kSection, key, defaultValue) : defaultValue;
    return std::atof(text.c_str());
}

CScaleRateAdjustment::Result CScaleRateAdjustment::Run() {
    Log("Scale Rate Adjustment\r\n");
    ProgressOnly("Scale Rate Adjustment");
    // Both the stored and the user rate go to 100 % before scanning, so the measurement sees the
    // uncorrected length and a later rejection leaves 100 % in place.
    s_.WriteScaleRate(kHundredPercent);
    s_.SetUserScaleRate(kHundredPercent);

    // The additional page goes out as its template: whatever mode flag an earlier
    // adjustment left in the record must not reach this scan.
    PickChartSheet(
        [this] {
            s_.fullLength = 0;
            s_.scanModeFlag = 1;
        },
        true);
    CQuickAdjustment(s_).Run(CQuickAdjustment::Variant::kFinishing);
    // Set again after the quick adjustment, which works on the same record, so the measuring scan
    // runs with mode flag 1.
    s_.scanModeFlag = 1;

    const int usable = s_.MaxWidth();
    std::unique_ptr<CImage> image;
    try {
        image = s_.Acquisition().ScanSheet(0, -(100 * 300 / 254), usable, s_.MaxLength(), 300, 300,
                                           true, true);
    } catch (int) {
        throw CCmdError(TranslateText("Not enough memory."));
    }
    std::vector<std::uint8_t> right;
    std::vector<std::uint8_t> left;
    // The profile at four fifths of the width is "right" and the one at one fifth is "left"; if
    // either fails, the run aborts with the memory error.
    if (!image->ColumnProfile(right, usable * 4 / 5) || !image->ColumnProfile(left, usable / 5)) {
        throw CCmdError(TranslateText("Not enough memory."));
    }

    const int polarity = IniInt("EdgeSearchType", 1);
    const int slice = IniInt("EdgeSearchSlice", 50);
    const int start = IniInt("EdgeSearchStartLine", 30);
    const int span = IniInt("EdgeSearchSpanLine", 2);
    const double reference = IniDouble("MesurementLength", "276.5");
    const CEdgeSearch search([this](const std::string& line) { LogText(line); });
    const auto measure = [&](const std::vector<std::uint8_t>& column) {
        const CEdgeSearch::Line line{column.data(), column.size(), polarity};
        Edges e;
        // The first top edge only positions the second search, which begins start lines below it.
        // The bottom is searched separately, and line is what lies between, so size 3000, top 100
        // and bottom 200 give 2700.
        const int first = search.TopEdge(line, slice, start, span);
        e.top = search.TopEdge(line, slice, first + start, span);
        e.bottom = search.BottomEdge(line, slice, start, span);
        e.size = static_cast<int>(column.size());
        e.line = e.size - e.bottom - e.top;
        return e;
    };
    const Edges r = measure(right);
    const Edges l = measure(left);
    Result result;
    result.rightLine = r.line;
    result.leftLine = l.line;
    // The shorter span counts: 3240 lines at a yResolution of 300 is 274.32 mm, and with the
    // default 276.5 mm reference the ratio is about 1.00795, written later as about 33028. A zero
    // length leaves the ratio 0, which Accepted rejects for any Scale Max below 100.
    const unsigned shorter = std::min(static_cast<unsigned>(r.line), static_cast<unsigned>(l.line));
    result.measuredMm = shorter * 25.4 / s_.yResolution;
    result.ratio = result.measuredMm > 0 ? reference / result.measuredMm : 0.0;

    if (ProfileInt("DebugScaleAdjust", 0) != 0) {
        WriteDebugBitmap(*image, "DebugScaleAdjustFront.bmp");
        // The adjustment scans only the front; the back file is an empty image of the same
        // size so that a reader finds the pair it expects.
        CImage back;
        if (back.Create(image->width, image->bytesPerLine, image->height, 8, 1,
                        image->arrangement)) {
            WriteDebugBitmap(back, "DebugScaleAdjustBack.bmp");
        }
        WriteDebugText(right, "DebugScaleAdjustRight.txt");
        WriteDebugText(left, "DebugScaleAdjustLeft.txt");
        const char* indent = "\n\t\t\t\t\t   ";
        std::string text = "Scale Rate Adjustment Log.";
        const auto add = [&](const std::string& line) { text += indent + line; };
        add(adjust::Format("Scale Rate: %.02f percent", 100 - result.ratio * 100));
        add(adjust::Format("Resolution: %d dpi", static_cast<int>(s_.yResolution)));
        add(adjust::Format("Current Length: %.02f mm", result.measuredMm));
        add(adjust::Format("Target Length: %.02f mm", reference));
        add(adjust::Format("Right Edge Top: %d", r.top));
        add(adjust::Format("Right Edge Btm: %d", r.bottom));
        add(adjust::Format("Right Size: %d", r.size));
        add(adjust::Format("Right Line: %d", r.line));
        add(adjust::Format("Left Edge Top: %d", l.top));
        add(adjust::Format("Left Edge Btm: %d", l.bottom));
        add(adjust::Format("Left Edge Size: %d", l.size));
        add(adjust::Format("Left Edge Line: %d", l.line));
        add("Front side and a center line of image is used for Adjustment.");
        add("When you need more detailes make registory key enable");
        add("[HKEY_Current_USER/Software/");
        add("Norvel/Corvid-ServiceTool/");
        add("HXD118Tool/Scanner/DebugScaleAdjust]");
        add("DebugAdjust.bmp and DebugAdjustC.txt is saved in temp folder.");
        Notice(text);
    }

    // Rejection throws before anything is written, so the scanner keeps the 100 % set at the
    // start.
    if (!Accepted(result.ratio, s_.ProfileSettings().Int("Scale Max"))) {
        Notice("Scale Rate Adjustment Error");
        throw CCmdError(TranslateText("Adjustment failed."));
    }
    Progress("Saving Scale Rate Data...");
    result.written = RateFor(result.ratio);
    s_.WriteScaleRate(result.written);
    ProgressOnly(adjust::Format(
        "Scale rate: %.2f mm measured of %.2f mm (right %d, left %d lines); "
        "%u written (%.2f %%)",
        result.measuredMm, reference, r.line, l.line, static_cast<unsigned>(result.written),
        result.written * 100.0 / kHundredPercent));
    return result;
}
