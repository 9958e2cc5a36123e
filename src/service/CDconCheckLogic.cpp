#include "service/CDconCheckLogic.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/SensorStateOrZero.h"
#include "base/Translate.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"
#include "platform/CAtomicFileWriter.h"
#include "scan/BitmapFile.h"
#include "scan/CImage.h"

CDconCheckLogic::Size CDconCheckLogic::PreviewSize(int xResolution, int yResolution) {
    return {xResolution * 210 * 10 / 254, yResolution * 297 * 10 / 254};
}

CDconCheckLogic::CDconCheckLogic(CScannerCorvid& scanner)
    : scanner_(scanner),
      mainMotor_(scanner),
      pickMotor_(scanner),
      flatBetMotor_(scanner),
      led_(scanner),
      worker_([&scanner] { return SensorStateOrZero(scanner); }) {
    // Both sides out of the pattern: the window lights the first side only once a colour
    // is chosen, and never the second.
    led_.SetFirstSideFlag(false);
    led_.SetSecondSideFlag(false);
    led_.SendPattern();
    worker_.Start();
}

CDconCheckLogic::~CDconCheckLogic() {
    Close();
}

bool CDconCheckLogic::ToggleLed(CLED::Colour colour) {
    bool pressed = false;
    if (led_.ColourSet(colour)) {
        led_.ClearColourFlag(colour);
    } else {
        pressed = true;
        // Sends the pattern with the first side as it was: dark right after opening.
        led_.SetColour(colour);
        led_.SetFirstSideFlag(true);
    }
    led_.SendPattern();
    return pressed;
}

std::filesystem::path CDconCheckLogic::PreviewPath() const {
    try {
        return scanner_.Acquisition().TempFolder() / kPreviewFile;
    } catch (const CCmdError&) {
        return {};
    }
}

std::optional<std::string> CDconCheckLogic::RunPreview(std::size_t resolution,
                                                       std::size_t colourMode) {
    const Resolution r = kResolutions.at(std::min(resolution, kResolutions.size() - 1));
    const ColourMode mode = kColourModes.at(std::min(colourMode, kColourModes.size() - 1));
    const Size size = PreviewSize(r.x, r.y);
    previewBusy_ = true;
    std::unique_ptr<CImage> image;
    try {
        scanner_.bytesPerLine = scanner_.BytesPerLineFor(size.width);
        scanner_.SetResolution(static_cast<std::uint16_t>(r.x), static_cast<std::uint16_t>(r.y));
        scanner_.scanModeFlag = 1;
        scanner_.furtherValues[0] = scanner_.furtherValues[1] = 128;
        scanner_.duplex = 0;
        scanner_.samplesPerPixel = static_cast<std::uint16_t>(mode.samplesPerPixel);
        scanner_.AdjustLampAnapro(true);
        try {
            image = scanner_.Acquisition().ScanSheet(0, 0, size.width, size.length, r.x, r.y, false,
                                                     false, mode.samplesPerPixel);
        } catch (int) {
            throw CCmdError(TranslateText("Not enough memory."));
        }
    } catch (const CCmdError& error) {
        // "&Start" stays disabled until the window is closed.
        return error.Text();
    }
    // The name is fixed and the temporary folder is the tool's own: a link planted under the
    // name is refused rather than followed, and the file appears whole or not at all.
    const std::filesystem::path path = PreviewPath();
    if (!path.empty()) {
        CAtomicFileWriter file(path, CAtomicFileWriter::Links::Refuse);
        std::string error;
        if (!imagefiles::WriteImageAsBitmap(*image, file, &error) || !file.Commit()) {
            scanner_.LogLine("cannot write " + path.string() + ": " +
                             (error.empty() ? file.Error() : error) + "\n");
        }
    }
    previewBusy_ = false;
    return std::nullopt;
}

bool CDconCheckLogic::StartPreview(std::size_t resolution, std::size_t colourMode) {
    if (previewBusy_.load() || closed_) {
        return false;
    }
    JoinPreview();
    previewBusy_ = true;
    previewRunning_ = true;
    try {
        previewThread_ = std::thread([this, resolution, colourMode] {
            std::optional<std::string> error = RunPreview(resolution, colourMode);
            {
                std::lock_guard lock(previewMutex_);
                previewError_ = std::move(error);
            }
            previewRunning_ = false;
        });
    } catch (const std::system_error&) {
        previewRunning_ = false;
        previewBusy_ = false;
        return false;
    }
    return true;
}

std::optional<std::string> CDconCheckLogic::TakePreviewError() {
    if (previewRunning_.load()) {
        return std::nullopt;
    }
    JoinPreview();
    std::lock_guard lock(previewMutex_);
    std::optional<std::string> error = std::move(previewError_);
    previewError_.reset();
    return error;
}

void CDconCheckLogic::JoinPreview() {
    if (previewThread_.joinable()) {
        previewThread_.join();
    }
}

void CDconCheckLogic::Close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    JoinPreview();
    worker_.Stop(CDconStatusWorker::kStopWait);
    // Messages the scanner kept for this use are read away, so that the next program to open
    // the scanner does not find them.
    for (int read = 0; read < kDrainLimit; ++read) {
        std::array<Byte, 8> reply{};
        try {
            scanner_.DataIn(commands::ReadPendingText(), reply.data(), reply.size());
        } catch (const CCmdError&) {
            break;
        }
        if (std::all_of(reply.begin(), reply.end(), [](Byte b) { return b == 0; })) {
            break;
        }
    }
}
