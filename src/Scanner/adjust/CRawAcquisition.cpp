/*
 * Gets raw image data from the scanner for the adjustments and writes raw dumps. Reference reads
 * set the scanner's scan fields, send the adjustment data, scan, read every chunk, unpack each
 * whole line, average the lines into a CSumBuf and trim the pixels for the sensor and resolution.
 * Sheet scans go through the scan engine into a CPageAssembler and can drop lines to line up the
 * front and back sensors by the distance the scanner reports. The raw dump scans with the adjusted
 * registers while a page-restore object holds the scanner's own; the temporary folder is made on
 * first use, under a mutex.
 */
#include "Scanner/adjust/CRawAcquisition.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>

#include "Scanner/CScannerCorvid.h"
#include "base/CInterruptFlag.h"
#include "base/CProfileStore.h"
#include "base/Translate.h"
#include "commands/CCDB_AdjustData.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"
#include "commands/PageRead.h"
#include "device/CCmdError.h"
#include "platform/CStagedFileSet.h"
#include "platform/UserTempFolder.h"
#include "scan/BitmapFile.h"
#include "scan/CMessageString.h"
#include "scan/CPixelTrim.h"
#include "scan/CRawLineFormat.h"
#include "scan/TiffFile.h"

namespace {

// Used as the acquisition mode in place of the scanner's own when ReadReferenceLines gets flag bit
// 4, as ScanReferenceStrip passes.
constexpr int kReferenceStripMode = 509;

// Puts the scanner's adjustment page (gains, offsets, LED values) back as it was when the
// object was made: at Now(), which reports a failure, or on destruction after a failure,
// which must not hide the error that ended the work.
class CAdjustmentPageRestore {
public:
    // The page is read here, so the copy held is the scanner's state before anything the owner
    // sends afterwards.
    explicit CAdjustmentPageRestore(CScannerCorvid& scanner) : scanner_(scanner) {
        commands::IssueIn(scanner_, CCDB_AdjustData::ReadBlock(), page_);
    }
    ~CAdjustmentPageRestore() {
        // Only command errors are swallowed here.
        if (!restored_) {
            try {
                Now();
            } catch (const CCmdError&) {
            }
        }
    }
    CAdjustmentPageRestore(const CAdjustmentPageRestore&) = delete;
    CAdjustmentPageRestore& operator=(const CAdjustmentPageRestore&) = delete;

    void Now() {
        // The flag is set before sending, so a send that throws is not tried again by the
        // destructor.
        restored_ = true;
        commands::IssueOut(scanner_, CCDB_AdjustData::SendBlock(), page_);
    }

private:
    CScannerCorvid& scanner_;
    CCDB_AdjustData page_;
    bool restored_ = false;
};

// Both the reference read and the raw dump report a read shorter than one line with this text.
std::string ShortImageText(std::size_t received, std::size_t lineBytes) {
    return "The scanner sent no whole image line (" + std::to_string(received) + " bytes of " +
           std::to_string(lineBytes) + " for one line); nothing was measured.";
}

}  // namespace

// Only a folder TempFolder made is removed; the error_code overload keeps a failed removal from
// throwing out of the destructor.
CRawAcquisition::~CRawAcquisition() {
    if (ownTempFolder_) {
        std::error_code ignored;
        std::filesystem::remove(tempFolder_, ignored);  // only an empty folder goes
    }
}

// A folder given here replaces any folder made before, and neither is removed by this object
// afterwards.
void CRawAcquisition::SetTempFolder(std::filesystem::path folder) {
    std::lock_guard lock(tempFolderMutex_);
    tempFolder_ = std::move(folder);
    ownTempFolder_ = false;
}

// The folder is made on the first call under the user's temporary folder; later calls answer the
// same path. An empty parent skips making the run folder, so either failure throws with the text
// left in error.
std::filesystem::path CRawAcquisition::TempFolder() const {
    std::lock_guard lock(tempFolderMutex_);
    if (tempFolder_.empty()) {
        std::string error;
        const std::filesystem::path parent = UserTempFolder(&error);
        std::filesystem::path folder = parent.empty() ? parent : MakeRunFolder(parent, &error);
        if (folder.empty()) {
            throw CCmdError(TranslateText("No temporary folder for this run:") + " " + error);
        }
        tempFolder_ = std::move(folder);
        ownTempFolder_ = true;
        // Logged only once, when the folder is made.
        scanner_.LogLine("Temporary files of this run: " + tempFolder_.string() + "\n");
    }
    return tempFolder_;
}

// Never makes a folder: an empty path means none is set yet.
std::filesystem::path CRawAcquisition::TempFolderIfMade() const {
    std::lock_guard lock(tempFolderMutex_);
    return tempFolder_;
}

int CRawAcquisition::ProfileInt(const char* entry, int defaultValue) const {
    // Without a profile every entry reads as its default.
    return profile_ != nullptr ? profile_->GetInt("Scanner", entry, defaultValue) : defaultValue;
}

// The acquisition mode is changed only for the one Scan call and is put back whether it returns or
// throws.
void CRawAcquisition::SendScan(std::int32_t acquisitionMode) {
    const std::int32_t current = scanner_.acquisitionMode;
    scanner_.acquisitionMode = acquisitionMode;
    try {
        scanner_.Scan();
    } catch (...) {
        scanner_.acquisitionMode = current;
        throw;
    }
    scanner_.acquisitionMode = current;
}

std::vector<std::uint8_t> CRawAcquisition::ReadAllImageData() {
    std::vector<std::uint8_t> data;
    // Chunks are appended in the order the read hands them over, so the result is the page's bytes
    // end to end.
    commands::ReadImagePage(scanner_, [&data](std::unique_ptr<CMsgBuffer> chunk) {
        data.insert(data.end(), chunk->Vector().begin(), chunk->Vector().end());
    });
    return data;
}

void CRawAcquisition::ReadReferenceLines(CSumBuf& buffer, bool prepare, int flags) {
    // Preparation sends the scan mode and both windows from the current settings before the
    // adjustment data and the scan, so the read uses the fields the caller just set.
    if (prepare) {
        scanner_.RefreshSensorType();
        scanner_.fullLength = 0;
        scanner_.DefineScanMode();
        scanner_.SetWindow(0);
        scanner_.SetWindow(1);
    }
    scanner_.SendAdjustmentData();
    // Flag bit 4 selects the reference strip mode; no other bit is looked at here.
    SendScan((flags & 4) != 0 ? kReferenceStripMode : scanner_.acquisitionMode);
    const std::vector<std::uint8_t> data = ReadAllImageData();

    const bool duplex = scanner_.duplex != 0;
    const CRawLineFormat format(scanner_.width, duplex, scanner_.bitsPerSample,
                                scanner_.samplesPerPixel, scanner_.dataOrder);
    // A negative bytesPerLine counts as zero, which gives zero lines and the error below rather
    // than a division by zero.
    const std::size_t lineBytes = static_cast<std::size_t>(std::max(scanner_.bytesPerLine, 0));
    // Trailing bytes short of a line are dropped: 8500 bytes at 1000 per line make 8 lines.
    const std::size_t lines = lineBytes == 0 ? 0 : data.size() / lineBytes;
    // A read that ended before one whole line measured nothing: averaging it would hand the
    // adjustments a line of zeros to compute from (and, for some, to write to flash).
    if (lines == 0) {
        throw CCmdError(ShortImageText(data.size(), lineBytes));
    }

    buffer = CSumBuf(format.LineSamples());
    // One line-sized buffer for the unpacked samples; the raw data is read once.
    std::vector<std::uint16_t> samples(format.LineSamples());
    // When the scanner's line is shorter than the format's, only its bytes are copied and the rest
    // of the line buffer keeps its initial zeros for every line; a longer scanner line is cut to
    // the format's length.
    const std::size_t usable = std::min(lineBytes, format.BytesPerLine());
    std::vector<std::uint8_t> line(format.BytesPerLine(), 0);
    for (std::size_t y = 0; y < lines; ++y) {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(y * lineBytes), usable,
                    line.begin());
        format.Unpack(line.data(), samples.data());
        buffer.AddLine(samples.data(), samples.size());
    }
    buffer.Average();

    const std::optional<CPixelTrim> trim =
        CPixelTrim::For(scanner_.SensorType(), scanner_.xResolution);
    // With no trim for this sensor and resolution the buffer is emptied before throwing, so no
    // caller computes from an untrimmed line.
    if (!trim) {
        buffer = CSumBuf();
        throw CCmdError(TranslateText("Software error"));
    }
    // The trimmed values replace the averaged ones; the line count taken here is put back before
    // Average runs once more.
    const std::uint32_t count = buffer.Count();
    buffer.Values() = trim->Apply(buffer.Values(), format.Sides() * format.SamplesPerPixel());
    buffer.SetCount(count);
    buffer.Average();
}

void CRawAcquisition::ReadEightLineStrip(CSumBuf& buffer) {
    CScannerCorvid& s = scanner_;
    // The read is eight lines at the full base width and 12 bits, vertical resolution matched to
    // horizontal; these fields stay set after the call.
    s.yResolution = s.xResolution;
    s.bitsPerSample = 12;
    s.SetWidth(s.BaseMaxWidth());
    s.length = 8;
    // The colour filters would change what the reference sees; they are off for the read.
    const std::uint8_t filterA[2] = {s.filterA[0], s.filterA[1]};
    const std::uint8_t filterB[2] = {s.filterB[0], s.filterB[1]};
    // Only the front slot of filter C is saved and cleared; its back slot is left as it is.
    const std::uint8_t filterCFront = s.filterC[0];
    s.filterA[0] = s.filterA[1] = s.filterB[0] = s.filterB[1] = s.filterC[0] = 0;
    auto restore = [&] {
        s.filterA[0] = filterA[0];
        s.filterA[1] = filterA[1];
        s.filterB[0] = filterB[0];
        s.filterB[1] = filterB[1];
        s.filterC[0] = filterCFront;
    };
    try {
        ReadReferenceLines(buffer, true, 0);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The two mode flags are cleared only after a successful read; an error leaves them untouched
    // here.
    s.scanModeFlag = 0;
    s.additionalModeFlag = 0;
}

void CRawAcquisition::ScanReferenceStrip(CSumBuf& buffer) {
    CScannerCorvid& s = scanner_;
    // Duplex is on only for line-order data.
    s.duplex = s.dataOrder == CRawLineFormat::kLineOrder ? 1 : 0;
    s.yResolution = s.xResolution;
    s.bitsPerSample = 12;
    s.SetWidth(s.BaseMaxWidth());
    // AdjustScanLine gives the strip length, 64 lines when unset; the filters cleared below are,
    // unlike in ReadEightLineStrip, not put back.
    s.length = ProfileInt("AdjustScanLine", 64);
    s.filterByte = 0;
    s.filterA[0] = s.filterA[1] = 0;
    s.filterB[0] = s.filterB[1] = 0;
    ReadReferenceLines(buffer, true, 4);
    s.scanModeFlag = 0;
    s.additionalModeFlag = 0;
}

void CRawAcquisition::WaitForPaperEject() {
    // Polls up to kEjectPolls times and returns as soon as bit 0 of the first flag byte is set;
    // the pause falls only between polls, not after the last.
    for (int poll = 0; poll < kEjectPolls; ++poll) {
        try {
            CMsgBuffer flag;
            commands::IssueIn(scanner_, commands::ReadScanStateFlag(), flag);
            if (flag.Size() > 0 && (flag[0] & 0x01) != 0) {
                return;
            }
        } catch (const CCmdError&) {
            // A failed poll counts as a poll; the scan's image is returned regardless. A run
            // asked to stop waits no longer.
            if (CInterruptFlag::Raised()) {
                throw;
            }
        }
        if (poll + 1 < kEjectPolls) {
            scanner_.WaitClock().SleepFor(kEjectPollPause);
        }
    }
    // A timeout is only posted as a notice; the call returns normally.
    scanner_.NoticeQueue().Put(
        std::make_unique<CMessageString>(0, "Erro wait paper eject process is time limitation."));
}

void CRawAcquisition::ScanThroughEngine(const std::vector<std::pair<int, int>>& items,
                                        CPageAssembler& page) {
    scanner_.RefreshSensorType();
    CScanEngine& engine = scanner_.ScanEngine();
    std::vector<tagMESSAGELONG> messages;
    for (const auto& [item, value] : items) {
        messages.push_back({item, value});
    }
    bool arrived = false;
    // The client's copy is taken before the engine's read thread starts applying the
    // requested items to the scanner's settings; it gets the same items as the page arrives.
    CSetting client(static_cast<const tagSETTING&>(scanner_));
    engine.Start();
    try {
        engine.ScanRequest(messages);
        arrived = engine.CollectPage(client, page);
    } catch (...) {
        engine.Stop();
        throw;
    }
    engine.Stop();
    // The wait comes before the check below, so a page with no lines still waits for the sheet to
    // leave.
    WaitForPaperEject();
    // A page without a single line (the read ended short at once) measured nothing.
    if (!arrived || page.Lines() <= 0) {
        throw CCmdError(TranslateText(
            "The scanner sent no whole image line of the sheet; nothing was measured."));
    }
}

int CRawAcquisition::SensorDistanceLines() {
    const long long value = scanner_.ReadSensorPositionCorrection();
    // The signed correction becomes lines at the horizontal resolution, truncated toward zero: 500
    // at xResolution 300 gives 1500000 / 254000 = 5.
    return static_cast<int>(value * scanner_.xResolution * 10 / 254000);
}

std::unique_ptr<CImage> CRawAcquisition::ScanSheet(int left, int top, int width, int length,
                                                   int xResolution, int yResolution,
                                                   bool wholeLength, bool sensorCorrection,
                                                   int samplesPerPixel) {
    // These two fields are written straight into the scanner's settings before the engine takes
    // the items below.
    scanner_.samplesPerPixel = samplesPerPixel;
    scanner_.bytesPerLine = scanner_.BytesPerLineFor(width);
    // A whole-length scan asks for length -1 and sets fullLength, which stays set afterwards.
    if (wholeLength) {
        scanner_.fullLength = 1;
        length = -1;
    }
    // With the correction only the front is kept; a simplex line is all front. The scanner
    // sends its whole width, of which only the first `width` columns are kept.
    CPageAssembler page(sensorCorrection && scanner_.duplex != 0 ? CPageAssembler::Cut::FrontHalves
                                                                 : CPageAssembler::Cut::WholeLines,
                        std::max(width, 0));
    ScanThroughEngine({{CSetting::kItemAcquisitionMode, 0},
                       {CSetting::kItemXResolution, xResolution},
                       {CSetting::kItemYResolution, yResolution},
                       {CSetting::kItemWidth, -1},
                       {CSetting::kItemLength, length},
                       {CSetting::kItemLeft, left},
                       {CSetting::kItemTop, top},
                       {CSetting::kItemBitsPerSample, 8},
                       {CSetting::kItemSamplesPerPixel, samplesPerPixel}},
                      page);
    CImage& scanned = page.Front();
    if (sensorCorrection) {
        const int signedLines = SensorDistanceLines();
        const int g = std::abs(signedLines);
        const int n = scanned.height;
        if (!scanned.KeepLines(signedLines >= 0 ? 0 : std::min(g, n), std::max(n - g, 0))) {
            throw 0;
        }
    }
    auto result = std::make_unique<CImage>(std::move(scanned));
    // The image reports the requested width rather than the scanner's whole width.
    result->width = width;
    return result;
}

void CRawAcquisition::ScanDuplexSheet(CImage& front, CImage& back, bool sensorCorrection,
                                      int samplesPerPixel) {
    // The engine gets the scanner's current mode and resolutions, whole width and length, from the
    // top left.
    CPageAssembler page(sensorCorrection ? CPageAssembler::Cut::BothHalves
                                         : CPageAssembler::Cut::WholeLines);
    ScanThroughEngine({{CSetting::kItemAcquisitionMode, scanner_.acquisitionMode},
                       {CSetting::kItemXResolution, scanner_.xResolution},
                       {CSetting::kItemYResolution, scanner_.yResolution},
                       {CSetting::kItemWidth, -1},
                       {CSetting::kItemLength, -1},
                       {CSetting::kItemLeft, 0},
                       {CSetting::kItemTop, 0},
                       {CSetting::kItemBitsPerSample, 8},
                       {CSetting::kItemSamplesPerPixel, samplesPerPixel}},
                      page);
    // Without the correction only front is filled, with whole lines; back is left untouched.
    if (!sensorCorrection) {
        front = std::move(page.Front());
        return;
    }
    const int signedLines = SensorDistanceLines();
    const int g = std::abs(signedLines);
    const int n = page.Lines();
    const int kept = std::max(n - g, 0);
    const int late = std::min(g, n);
    // The back sensor sees a line of the sheet g lines after (or before) the front.
    if (!page.Front().KeepLines(signedLines >= 0 ? 0 : late, kept) ||
        !page.Back().KeepLines(signedLines >= 0 ? late : 0, kept)) {
        throw 0;
    }
    page.Front().width /= 2;
    page.Back().width /= 2;
    front = std::move(page.Front());
    back = std::move(page.Back());
}

std::vector<std::filesystem::path> CRawAcquisition::RawDump(const std::filesystem::path& tiffPath) {
    CScannerCorvid& s = scanner_;
    const int scanLength = ProfileInt("Scan Length", 0);
    s.acquisitionMode = 0;
    // Duplex stays on only if it was on and the data is in line order.
    s.duplex = s.dataOrder == CRawLineFormat::kLineOrder && s.duplex != 0 ? 1 : 0;
    s.yResolution = s.xResolution;
    s.bitsPerSample = 12;
    s.SetWidth(s.BaseMaxWidth());
    // Other data orders get a notice and an empty list; the fields set above stay changed.
    if (s.dataOrder != CRawLineFormat::kLineOrder) {
        s.NoticeQueue().Put(std::make_unique<CMessageString>(0, "not line order"));
        return {};
    }
    const std::int32_t maxLength = s.MaxLength();
    // A Scan Length from 1 to the maximum is used; anything else, including the default 0, gives
    // the maximum, and fullLength is set just when the maximum is used.
    s.length = scanLength >= 1 && scanLength <= maxLength ? scanLength : maxLength;
    s.fullLength = s.length == maxLength ? 1 : 0;

    s.filterByte = 0;
    s.filterA[0] = s.filterA[1] = 0;
    s.filterB[0] = s.filterB[1] = 0;
    // The dump sends its own gains, offsets and LED values; the scanner gets its own back
    // afterwards, also when the dump fails, so that the next scan is lit as before. (The
    // scan-mode pages and windows are sent afresh by every scan.)
    CAdjustmentPageRestore restore(s);
    s.DefineScanMode();
    // The working registers and LED values are loaded from the adjusted copies, so the dump is lit
    // with the stored adjustment results.
    std::copy_n(s.gains[tagSETTING::kAdjustedGroup], tagSETTING::kGroupBytes,
                s.gains[tagSETTING::kWorkingGroup]);
    std::copy_n(s.offsets[tagSETTING::kAdjustedGroup], tagSETTING::kGroupBytes,
                s.offsets[tagSETTING::kWorkingGroup]);
    s.workingLeds[0] = s.adjustedLeds[0];
    s.workingLeds[1] = s.adjustedLeds[1];
    s.SendAdjustmentData();
    s.SetWindow(0);
    s.SetWindow(1);
    s.Scan();
    const std::vector<std::uint8_t> data = ReadAllImageData();

    const bool duplex = s.duplex != 0;
    const CRawLineFormat format(s.width, duplex, 12, s.samplesPerPixel, s.dataOrder);
    // At least one byte per line keeps the division defined; a read shorter than one line still
    // throws below.
    const std::size_t lineBytes = static_cast<std::size_t>(std::max(s.bytesPerLine, 1));
    const std::size_t lines = data.size() / lineBytes;
    // No whole line: a dump of nothing is no dump.
    if (lines == 0) {
        throw CCmdError(ShortImageText(data.size(), lineBytes));
    }
    s.LogLine("Expand12To16Bit Start\n");
    // All lines are unpacked into one buffer, line after line, each LineSamples long.
    std::vector<std::uint16_t> samples(format.LineSamples() * lines);
    std::vector<std::uint8_t> line(format.BytesPerLine(), 0);
    for (std::size_t y = 0; y < lines; ++y) {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(y * lineBytes),
                    std::min(lineBytes, line.size()), line.begin());
        format.Unpack(line.data(), samples.data() + y * format.LineSamples());
    }
    s.LogLine("Expand12To16Bit End\n");

    const bool colour = s.samplesPerPixel == 3;
    const int lineSamples = static_cast<int>(format.LineSamples());
    const int channelSamples = static_cast<int>(format.ChannelSamples());
    // Planar channel lines to RGB triples of the front half.
    auto toPixelOrder = [&]() {
        std::vector<std::uint16_t> pixels(static_cast<std::size_t>(s.width) * 3 * lines);
        for (std::size_t y = 0; y < lines; ++y) {
            const std::uint16_t* source =
                samples.data() + y * static_cast<std::size_t>(lineSamples);
            std::uint16_t* target = pixels.data() + y * static_cast<std::size_t>(s.width) * 3;
            for (int j = 0; j < s.width; ++j) {
                for (int c = 0; c < 3; ++c) {
                    // With ChannelSamples 2000, green of column 5 is sample 2005 of its line.
                    target[3 * j + c] = source[c * channelSamples + j];
                }
            }
        }
        return pixels;
    };
    // The side files appear only together with the TIFF file.
    CStagedFileSet sideFiles;
    auto check = [](int result, const std::string& error) {
        if (result != 0) {
            throw std::runtime_error(error);
        }
    };
    // 8-bit copies keep the upper eight of the twelve bits.
    auto saveBitmap = [&](const std::filesystem::path& path,
                          const std::vector<std::uint16_t>& source, int width, int samplesPerPixel,
                          int stride) {
        const int rowBytes = width * samplesPerPixel;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rowBytes) * lines);
        for (std::size_t y = 0; y < lines; ++y) {
            for (int i = 0; i < rowBytes; ++i) {
                const std::uint16_t value =
                    source[y * static_cast<std::size_t>(stride) + static_cast<std::size_t>(i)];
                // Bitmaps keep blue, green, red.
                const int at = samplesPerPixel == 3 ? (i / 3) * 3 + (2 - i % 3) : i;
                bytes[y * static_cast<std::size_t>(rowBytes) + static_cast<std::size_t>(at)] =
                    static_cast<std::uint8_t>(value >> 4);
            }
        }
        std::string error;
        // Bitmaps are staged with the side files; a failing save throws with the helper's error
        // text, and the Commit below is then never reached.
        check(imagefiles::SaveBufferAsBitmap(sideFiles.Stage(path), bytes.data(), width,
                                             static_cast<int>(lines), rowBytes, s.xResolution,
                                             samplesPerPixel * 8, &error),
              error);
    };
    auto saveTiff = [&](const std::filesystem::path& path, const std::vector<std::uint16_t>& source,
                        int width, int stride, int fileType) {
        std::string error;
        // The TIFF goes to whatever path the caller passes; only the raw one is staged.
        check(imagefiles::SaveBufferAsTiff(path, source.data(), width, static_cast<int>(lines),
                                           stride, s.xResolution, fileType, &error),
              error);
    };

    std::vector<std::filesystem::path> written;
    // GetRawImage, off when unset, adds nama.tif in the temporary folder and nama.bmp in the
    // working folder.
    if (ProfileInt("GetRawImage", 0) != 0) {
        if (colour) {
            const std::vector<std::uint16_t> pixels = toPixelOrder();
            saveTiff(sideFiles.Stage(TempFolder() / "nama.tif"), pixels, s.width, s.width * 3,
                     imagefiles::kTiffRgb16);
            saveBitmap(workingFolder_ / "nama.bmp", pixels, s.width, 3, s.width * 3);
        } else {
            // In gray the whole unpacked line, LineSamples wide, is one image row.
            saveTiff(sideFiles.Stage(TempFolder() / "nama.tif"), samples, lineSamples, lineSamples,
                     imagefiles::kTiffGray16);
            saveBitmap(workingFolder_ / "nama.bmp", samples, lineSamples, 1, lineSamples);
        }
    }
    // GetShadingImage, on when unset, writes shading.bmp and the TIFF at tiffPath; without it the
    // list holds only side files.
    if (ProfileInt("GetShadingImage", 1) != 0) {
        s.LogLine("Bit Adjustment Start\n");
        s.LogLine("Bit Adjustment End\n");
        if (colour) {
            s.LogLine("LineToPixel Start\n");
            const std::vector<std::uint16_t> pixels = toPixelOrder();
            s.LogLine("LineToPixel End\n");
            s.LogLine("Save Tiff Start\n");
            saveBitmap(workingFolder_ / "shading.bmp", pixels, s.width, 3, s.width * 3);
            saveTiff(tiffPath, pixels, s.width, s.width * 3, imagefiles::kTiffRgb16);
            written.push_back(tiffPath);
        } else {
            s.LogLine("Save Tiff Start\n");
            saveBitmap(workingFolder_ / "shading.bmp", samples, lineSamples, 1, lineSamples);
            saveTiff(tiffPath, samples, lineSamples, lineSamples, imagefiles::kTiffGray16);
            written.push_back(tiffPath);
        }
        s.LogLine("Save Tiff End\n");
    }
    // tiffPath comes first in the list, then the committed side files.
    for (auto& file : sideFiles.Commit()) {
        written.push_back(std::move(file));
    }
    // The adjustment page goes back only after the files are kept; a failed send throws here while
    // the files stay written.
    restore.Now();
    return written;
}
