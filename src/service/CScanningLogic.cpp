/*
 * Runs the engineering scan window's one scan: it refuses a duplex choice, sets the scanner to
 * 8-bit samples at the chosen resolution and its full width, and scans one A4-length sheet. It
 * then saves the image as a bitmap at the path given in the parameters.
 */
#include "service/CScanningLogic.h"

#include <memory>
#include <stdexcept>

#include "Scanner/CScannerCorvid.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "scan/BitmapFile.h"
#include "scan/CImage.h"

std::filesystem::path CScanningLogic::Scan(CScannerCorvid& scanner,
                                           const CScanningParameters& parameters) {
    if (parameters.sideIndex == 0) {
        throw CCmdError(TranslateText("Duplex is not support"));
    }
    // Only 0 selects colour, with 3 samples per pixel; any other value scans gray, with 1.
    const bool colour = parameters.colour == 0;
    const int resolution = parameters.resolution;
    scanner.duplex = 0;
    scanner.xResolution = scanner.yResolution = static_cast<std::uint16_t>(resolution);
    scanner.bitsPerSample = 8;
    scanner.samplesPerPixel = colour ? 3 : 1;
    scanner.imageComposition = colour ? 5 : 2;
    const int width = scanner.MaxWidth();
    scanner.SetWidth(width);
    std::unique_ptr<CImage> image;
    try {
        // The length follows SheetLines: at 300 dpi, 300 * 297 * 10 / 254 = 3507 lines after
        // integer truncation.
        image = scanner.Acquisition().ScanSheet(0, 0, width, SheetLines(resolution), resolution,
                                                resolution, true, false, colour ? 3 : 1);
    } catch (int) {
        throw CCmdError(TranslateText("Not enough memory."));
    }
    std::string error;
    if (!image || !imagefiles::SaveImageAsBitmap(*image, parameters.path, &error)) {
        throw std::runtime_error(parameters.path + ": " + error);
    }
    return parameters.path;
}
