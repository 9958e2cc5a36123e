#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"
#include "scan/CImage.h"
#include "scan/CPageAssembler.h"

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
    // Removes the run's own folder when nothing was left in it.
    ~CRawAcquisition();
    CRawAcquisition(const CRawAcquisition&) = delete;
    CRawAcquisition& operator=(const CRawAcquisition&) = delete;

    void SetProfileStore(const CProfileStore* store) { profile_ = store; }
    // The folder for this scanner object's temporary files instead of a folder of its own.
    void SetTempFolder(std::filesystem::path folder);
    void SetWorkingFolder(std::filesystem::path folder) { workingFolder_ = std::move(folder); }
    const CProfileStore* ProfileStore() const { return profile_; }
    // Where the procedures put their temporary files (Dokotai files, debug files, previews,
    // the raw dump's copy): a folder of this run's own under the user's temporary folder,
    // made at the first use and named in the log. Throws CCmdError when it cannot be made.
    std::filesystem::path TempFolder() const;
    // The run's folder when it was made (or set); empty otherwise.
    std::filesystem::path TempFolderIfMade() const;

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
    // Starts the engine, queues the items with a start and an end, collects the page into
    // `page` and stops; waits for the paper to leave afterwards.
    void ScanThroughEngine(const std::vector<std::pair<int, int>>& items, CPageAssembler& page);
    void WaitForPaperEject();
    // Lines of sensor distance at the current X resolution (signed).
    int SensorDistanceLines();
    void SendScan(std::int32_t acquisitionMode);
    std::vector<std::uint8_t> ReadAllImageData();

    CScannerCorvid& scanner_;
    const CProfileStore* profile_ = nullptr;
    // A folder of its own for each run, not the user's temporary folder itself: two runs on
    // two scanners at once would otherwise share the fixed file names, and one run's Dokotai
    // file would go into the other scanner's flash.
    mutable std::mutex tempFolderMutex_;
    mutable std::filesystem::path tempFolder_;
    mutable bool ownTempFolder_ = false;
    std::filesystem::path workingFolder_ = ".";
};
