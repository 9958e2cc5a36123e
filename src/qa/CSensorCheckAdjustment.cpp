/*
 * Sets the scanner up for a one-sided 8-bit gray scan at kDpi and kWidth, and runs the lamp
 * adjustment on it. It can follow that with one short sheet that is scanned and dropped.
 */
#include "qa/CSensorCheckAdjustment.h"

#include <memory>

#include "Scanner/CScannerCorvid.h"
#include "base/Translate.h"
#include "device/CCmdError.h"

void CSensorCheckAdjustment::PrepareSettings(CScannerCorvid& scanner) {
    scanner.duplex = 0;
    scanner.xResolution = kDpi;
    scanner.yResolution = kDpi;
    scanner.bitsPerSample = 8;
    scanner.samplesPerPixel = 1;
    scanner.imageComposition = 2;
    scanner.furtherValues[0] = scanner.furtherValues[1] = 128;
    scanner.SetWidth(kWidth);
}

void CSensorCheckAdjustment::Adjust(CScannerCorvid& scanner) {
    PrepareSettings(scanner);
    scanner.AdjustLampAnapro(true);
}

void CSensorCheckAdjustment::AdjustAndFeedShortSheet(CScannerCorvid& scanner) {
    Adjust(scanner);
    // An int thrown by the scan is passed on as a CCmdError saying memory ran out, so callers need
    // catch only CCmdError.
    try {
        // Only the feed matters: the image is dropped.
        const std::unique_ptr<CImage> image =
            scanner.Acquisition().ScanSheet(0, 0, kWidth, kSheetLength, kDpi, kDpi, true, false);
    } catch (int) {
        throw CCmdError(TranslateText("Not enough memory."));
    }
}
