#include "service/CScallingControlLogic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "platform/CAtomicFileWriter.h"
#include "scan/BitmapFile.h"
#include "service/CRegistrationPictures.h"

namespace {

// Just above 0.8 mm: 0.8 itself must pass although it is not exact in binary.
constexpr double kManualLimitMm = 0.8000001;

// A file of ours in the run's temporary folder goes; a link, a folder or another user's
// file planted under the same name stays as it is (unlinking a link would be harmless, but
// nothing there that we did not write is ours to touch).
void RemoveOwnFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        ::unlink(path.c_str());
    }
}

}  // namespace

const std::array<CScallingControlLogic::Resolution, 2>& CScallingControlLogic::Resolutions() {
    static constexpr std::array<Resolution, 2> kResolutions = {{
        {"300 dpi", 300, 300},
        {"600 dpi", 600, 600},
    }};
    return kResolutions;
}

const std::array<CScallingControlLogic::Size, 3>& CScallingControlLogic::Sizes() {
    static constexpr std::array<Size, 3> kSizes = {{
        {"A4", 210.0, 297.0, 0},
        {"Letter", 215.9, 279.4, 0},
        {"Auto Size", 210.0, 297.0, 32},
    }};
    return kSizes;
}

CScallingControlLogic::Area CScallingControlLogic::AreaFor(const Resolution& resolution,
                                                           const Size& size) {
    // In double precision the products of the listed sizes are exact: Letter at 300 dpi is
    // the whole 2550 x 3300, with no line lost to the truncation.
    return {static_cast<int>(std::trunc(resolution.x * size.widthMm * 10 / 254)),
            static_cast<int>(std::trunc(resolution.y * size.lengthMm * 10 / 254))};
}

CScallingControlLogic::CScallingControlLogic(CScannerCorvid& scanner) : scanner_(scanner) {}

CScallingControlLogic::~CScallingControlLogic() {
    RemovePreview();
}

bool CScallingControlLogic::RegistrationAvailable() const {
    return !scanner_.IsBootMode();
}

std::optional<std::string> CScallingControlLogic::ReadShownValue() {
    if (!RegistrationAvailable()) {
        return std::nullopt;
    }
    return ValueText(scanner_.ReadRegistrationValue());
}

int CScallingControlLogic::StepLimit() const {
    return scanner_.ProfileSettings().Int("Resist Max") * 254 / 6000;
}

std::string CScallingControlLogic::Step(std::string_view text, bool up, int limit) {
    // Whatever the field holds that is no number counts as 0, as an empty field does.
    double value = ParseMillimetres(text).value_or(0.0);
    const double h = limit;
    if (up) {
        if (value >= -h && value < h) {
            value += 0.1;
        } else {
            value = value < h ? -h : h;
        }
    } else {
        if (value > -h && value <= h) {
            value -= 0.1;
        } else {
            value = value < h ? -h : h;
        }
    }
    return MillimetreText(value);
}

std::optional<std::int16_t> CScallingControlLogic::ManualValue(std::string_view text) {
    const std::optional<double> mm = ParseMillimetres(text);
    if (!mm) {
        return std::nullopt;
    }
    const double v = std::trunc(*mm * 100 + 0.5) / 100;
    if (!(-kManualLimitMm < v && v <= kManualLimitMm)) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(std::trunc(v * 600 * 10 / 254));
}

std::optional<std::int16_t> CScallingControlLogic::Set(std::string_view text) {
    const std::optional<std::int16_t> value = ManualValue(text);
    if (!value || !RegistrationAvailable()) {
        return std::nullopt;
    }
    scanner_.WriteRegistrationValue(*value);
    return value;
}

bool CScallingControlLogic::Reset() {
    if (!RegistrationAvailable()) {
        return false;
    }
    scanner_.WriteRegistrationValue(0);
    return true;
}

std::filesystem::path CScallingControlLogic::Scan(const Resolution& resolution, const Size& size) {
    const Area area = AreaFor(resolution, size);
    CScannerCorvid& s = scanner_;
    s.SetResolution(static_cast<std::uint16_t>(resolution.x),
                    static_cast<std::uint16_t>(resolution.y));
    s.scanModeFlag = 0;
    s.duplex = 0;
    s.furtherValues[0] = s.furtherValues[1] = 128;
    s.bitsPerSample = 8;
    s.samplesPerPixel = 3;
    s.AdjustLampAnapro(true);

    std::unique_ptr<CImage> image;
    try {
        image = s.Acquisition().ScanSheet(0, 0, area.width, area.length, resolution.x, resolution.y,
                                          size.wholeLength != 0, false, 3);
    } catch (int) {
        throw CCmdError(TranslateText("Not enough memory."));
    }

    const std::filesystem::path file = s.Acquisition().TempFolder() / kPreviewName;
    // The temporary folder is the tool's own: a link planted under the preview's name is
    // refused, not followed to wherever it leads.
    CAtomicFileWriter out(file, CAtomicFileWriter::Links::Refuse);
    std::string error;
    if (!imagefiles::WriteImageAsBitmap(*image, out, &error) || !out.Commit()) {
        throw CCmdError(error.empty() ? out.Error() : error);
    }
    preview_ = file;
    picture_.reset();
    return file;
}

CRegistrationResult CScallingControlLogic::RegistrationAdjustment() {
    // The routine saves the preview before it can fail; the name is ours from now on.
    preview_ = scanner_.Acquisition().TempFolder() / kPreviewName;
    picture_.reset();
    const CRegistrationAdjustment::Preview preview =
        CRegistrationAdjustment(scanner_).PreviewRegistration();
    picture_ = CRegistrationPictures::OfPreview(preview);
    return CRegistrationResult::FromPreview(preview.edge, preview.value);
}

void CScallingControlLogic::RemovePreview() {
    if (preview_) {
        RemoveOwnFile(*preview_);
        preview_.reset();
    }
}

std::string CScallingControlLogic::MillimetreText(double mm) {
    if (!(std::fabs(mm) >= 0.1)) {
        return "0.0";
    }
    char text[64];
    // Not printf: the desktop's locale may write a decimal comma.
    const auto end = std::to_chars(text, text + sizeof text, mm, std::chars_format::fixed, 1);
    return std::string(text, end.ptr);
}

std::string CScallingControlLogic::ValueText(std::int16_t dots) {
    return MillimetreText(dots * 254.0 / 6000);
}

std::optional<double> CScallingControlLogic::ParseMillimetres(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    std::string number(text);
    // A German desktop types a decimal comma.
    for (char& c : number) {
        if (c == ',') {
            c = '.';
        }
    }
    const char* first = number.c_str();
    const char* last = first + number.size();
    if (first != last && *first == '+' && (last - first == 1 || first[1] != '-')) {
        ++first;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || end != last || first == last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}
