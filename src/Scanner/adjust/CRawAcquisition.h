#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"
#include "platform/UserTempFolder.h"
#include "scan/CImage.h"

class CScannerCorvid;
class CProfileStore;

// The scanner object's own image reads for the adjustments: averaged reference lines in
// the special acquisition modes, single and duplex sheet scans through the scan engine, and
// the raw 12-bit dump. Each operation runs on the calling worker thread and throws CCmdError
// on failure; a sheet scan stops the scan engine before it passes an error on.
class CRawAcquisition {
public:
    // The scanner object's working folders and profile values; without a profile store
    // every value takes its default.
    explicit CRawAcquisition(CScannerCorvid& scanner) : scanner_(scanner) {}

    void SetProfileStore(const CProfileStore* store) { profile_ = store; }
    void SetTempFolder(std::filesystem::path folder) { tempFolder_ = std::move(folder); }
    void SetWorkingFolder(std::filesystem::path folder) { workingFolder_ = std::move(folder); }
    const CProfileStore* ProfileStore() const { return profile_; }
    const std::filesystem::path& TempFolder() const { return tempFolder_; }

    // Reads all lines of one reference scan with the current settings, unpacks them to
    // 16-bit samples, averages them per column and removes the sensor's dummy pixels.
    // prepare: re-read the sensor type and send the scan-mode and window set-up first.
    // flags bit 2 (value 4) scans window 253 instead of the current acquisition mode's.
    void ReadReferenceLines(CSumBuf& buffer, bool prepare, int flags);
    // 8 lines at the full width in 12 bits with the colour filters off.
    void ReadEightLineStrip(CSumBuf& buffer);
    // AdjustScanLine lines of the reference strip (window 253), both sides in line order.
    void ScanReferenceStrip(CSumBuf& buffer);
    // One 8-bit sheet, gray (1 sample per pixel) or colour (3: line-sequential red, green and
    // blue planes); with sensor correction the front is moved by the sensor distance. Throws
    // the int 0 when the result cannot be allocated.
    std::unique_ptr<CImage> ScanSheet(int left, int top, int width, int length, int xResolution,
                                      int yResolution, bool wholeLength, bool sensorCorrection,
                                      int samplesPerPixel = 1);
    // One duplex sheet split into the front and the back image (gray or colour as above);
    // with sensor correction both are aligned by the sensor distance.
    void ScanDuplexSheet(CImage& front, CImage& back, bool sensorCorrection,
                         int samplesPerPixel = 1);
    // The raw 12-bit engineering dump into a TIFF file, with its side files (bitmaps in the
    // working folder, a TIFF copy in the temporary folder, as the profile asks). Returns the
    // files written, the TIFF file first; none when the set-up is declined with a notice.
    // The side files appear only together with the TIFF file; the scanner's adjustment page
    // is put back afterwards, also on failure. A file that cannot be written throws
    // std::runtime_error.
    std::vector<std::filesystem::path> RawDump(const std::filesystem::path& tiffPath);

    // Polls of the paper-eject flag after a sheet scan, with a pause between two on the
    // scanner's wait clock: together they give the sheet two seconds to run out of the path.
    static constexpr int kEjectPolls = 101;
    static constexpr std::chrono::milliseconds kEjectPollPause{20};

private:
    int ProfileInt(const char* entry, int defaultValue) const;
    // Starts the engine, queues the items with a start and an end, collects the page and
    // stops; waits for the paper to leave afterwards.
    std::unique_ptr<CImage> ScanThroughEngine(const std::vector<std::pair<int, int>>& items);
    void WaitForPaperEject();
    // Lines of sensor distance at the current X resolution (signed).
    int SensorDistanceLines();
    void SendScan(std::int32_t acquisitionMode);
    std::vector<std::uint8_t> ReadAllImageData();

    CScannerCorvid& scanner_;
    const CProfileStore* profile_ = nullptr;
    // The user's own temporary folder, not the shared /tmp where another user could plant
    // links under the fixed file names the adjustments write.
    std::filesystem::path tempFolder_ = UserTempFolder();
    std::filesystem::path workingFolder_ = ".";
};
