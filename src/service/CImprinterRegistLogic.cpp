#include "service/CImprinterRegistLogic.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "scan/CImage.h"

namespace {

// A sheet of A4 at 300 dpi, one side in gray: all the test needs to carry an imprint.
constexpr int kTestWidth = 2480;
constexpr int kTestLength = 3507;
constexpr int kTestResolution = 300;

}  // namespace

CImprinterRegistLogic::Fields CImprinterRegistLogic::Read() {
    const CRegistrationData::Imprinter values = CRegistrationData(scanner_).ReadImprinter();
    heldLeading_ = values.leading;
    heldTrailing_ = values.trailing;
    return {DotsToText(values.leading), DotsToText(values.trailing)};
}

CImprinterRegistLogic::Fields CImprinterRegistLogic::Write(const Fields& fields,
                                                           bool leadingChanged,
                                                           bool trailingChanged) {
    const auto value = [](const std::string& text, bool changed,
                          const std::optional<std::int16_t>& held) {
        return changed || !held ? TextToDots(text) : held;
    };
    const auto leading = value(fields.leading, leadingChanged, heldLeading_);
    const auto trailing = value(fields.trailing, trailingChanged, heldTrailing_);
    if (!leading || !trailing) {
        throw std::invalid_argument(kBadField);
    }
    CRegistrationData(scanner_).WriteImprinter({*trailing, *leading});
    return Read();
}

void CImprinterRegistLogic::TestScan() {
    CScannerCorvid& s = scanner_;
    s.duplex = 0;
    s.bitsPerSample = 8;
    s.samplesPerPixel = 1;
    s.imageComposition = 2;
    s.SetWidth(kTestWidth);
    try {
        s.Acquisition().ScanSheet(0, 0, kTestWidth, kTestLength, kTestResolution, kTestResolution,
                                  true, false);
    } catch (int) {
        throw CCmdError(TranslateText("Not enough memory."));
    }
}

std::string CImprinterRegistLogic::DotsToText(std::int16_t dots) {
    // Hundredths of a millimetre are |dots| x 25.4 / 1200 x 100 = |dots| x 127 / 60. Counted
    // in integers, a value exactly on a half rounds up as the rule means it to, whatever the
    // binary form of 25.4 makes of it.
    const int magnitude = std::abs(static_cast<int>(dots));
    const int tenths = (magnitude * 127 + 5 * 60) / 60 / 10;
    // Written and read with a point whatever the user's locale says, so that the text the
    // field shows is always one the field takes back.
    std::string text = dots < 0 && tenths != 0 ? "-" : "";
    text += std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return text;
}

std::optional<std::int16_t> CImprinterRegistLogic::TextToDots(const std::string& text) {
    std::string number;
    for (char c : text) {
        if (c != ' ' && c != '\t') {
            number += c == ',' ? '.' : c;
        }
    }
    if (!number.empty() && number.front() == '+') {
        number.erase(0, 1);
    }
    double millimetres = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, millimetres);
    if (number.empty() || error != std::errc() || stop != end || !std::isfinite(millimetres)) {
        return std::nullopt;
    }
    const double magnitude = std::trunc(std::fabs(millimetres) * 1200 / 25.4 + 0.5);
    if (magnitude > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    const int dots = static_cast<int>(magnitude);
    return static_cast<std::int16_t>(millimetres < 0 ? -dots : dots);
}
