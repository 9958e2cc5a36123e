/*
 * Builds correction data from a fed sheet and the backing and writes it to the scanner. Collect
 * feeds the sheet and, for each of the three modes, runs a quick adjustment, keeps a snapshot, and
 * reads black and sheet white. It then moves the sheet away and reads the backing white with each
 * mode's snapshot restored. Finally it fills sheet_ and backing_ with lines at 300 and 600 dpi, in
 * matching order. WriteFiles divides each sheet line by its backing line, smooths the halves, and
 * writes a raw and a smoothed file. Run then puts the smoothed file into flash, so Collect must
 * come first.
 */
#include "Scanner/adjust/CDokotaiAdjustment.h"

#include <cerrno>
#include <chrono>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CDokotaiSmoothing.h"
#include "Scanner/adjust/CQuickAdjustment.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "platform/CAtomicFileWriter.h"

// Each row gives the samples per pixel and the two filter values that Collect sets for the mode
// and copies into its headers.
const CDokotaiAdjustment::Mode CDokotaiAdjustment::kModeTable[kModes] = {
    {"Gray", 1, 0, 0},
    {"Color", 3, 0, 0},
    {"RedEmpha", 1, 0, 1},
};

namespace {

constexpr int kFeedAttempts = 3;
constexpr int kSheetReads = 4;
constexpr int kBackingReads = 10;

// The value is stored little-endian: 0x11223344 at offset 0 becomes 44 33 22 11.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The planes of a line as built: one, or three colours; each split into front and back.
std::vector<CSumBuf> Halves(const CSumBuf& line, std::uint16_t samples) {
    std::vector<CSumBuf> planes;
    if (samples == 3) {
        CSumBuf r, g, b;
        line.SplitThirds(r, g, b);
        planes = {r, g, b};
    } else {
        planes = {line};
    }
    // The halves come out as front, back for each plane in turn, so even indexes are fronts and
    // odd indexes are backs.
    std::vector<CSumBuf> halves;
    for (const CSumBuf& plane : planes) {
        CSumBuf front, back;
        plane.SplitHalves(front, back);
        halves.push_back(front);
        halves.push_back(back);
    }
    return halves;
}

}  // namespace

CDokotaiAdjustment::CDokotaiAdjustment(CScannerCorvid& scanner)
    : CAdjustProcedure(scanner), waits_(CAdjustDataWriter::Waits()) {}

CSumBuf CDokotaiAdjustment::RatioLine(const CSumBuf& sheet, const CSumBuf& backing) {
    CSumBuf ratio = sheet;
    // Scaling by 4096 before dividing keeps the ratio in fixed point: a sheet value of 2000 over a
    // backing of 4000 gives 2048.
    ratio.Multiply(4096);
    ratio.Divide(backing);
    return ratio;
}

CSumBuf CDokotaiAdjustment::BuildLine(const CSumBuf& buffer, std::uint16_t samples,
                                      std::size_t width) const {
    std::vector<CSumBuf> halves = Halves(buffer, samples);
    CSumBuf line;
    for (std::size_t h = 0; h < halves.size(); ++h) {
        halves[h].Resample(width, CSumBuf::ShrinkMode::kAverage);
        // Odd halves, the backs, are reversed before they are joined, giving front, reversed back,
        // then the next plane.
        if (h % 2 == 1) {
            halves[h].Reverse();
        }
        line.Concatenate(halves[h]);
    }
    return line;
}

int CDokotaiAdjustment::Collect() {
    s_.duplex = 1;
    bool fed = false;
    // Feeding is tried at most three times and stops at the first success.
    for (int attempt = 0; attempt < kFeedAttempts && !fed; ++attempt) {
        fed = s_.TryObjectPosition(5);
    }
    if (!fed) {
        throw CCmdError(TranslateText("No paper"));
    }

    CSumBuf black[kModes];
    CSumBuf sheetWhite[kModes];
    CSumBuf backingWhite[kModes];
    CAdjustSnapshot snapshots[kModes];
    for (int m = 0; m < kModes; ++m) {
        const Mode& mode = kModeTable[m];
        s_.xResolution = s_.yResolution = 300;
        s_.samplesPerPixel = mode.samplesPerPixel;
        s_.imageComposition = mode.samplesPerPixel == 3 ? 5 : 2;
        s_.bitsPerSample = 8;
        s_.filterA[0] = s_.filterA[1] = mode.filterA;
        s_.filterB[0] = s_.filterB[1] = mode.filterB;
        // The snapshot is taken right after the quick adjustment, so the backing read later uses
        // the same registers as this mode's sheet read.
        CQuickAdjustment(s_).Run(CQuickAdjustment::Variant::kFinishing);
        snapshots[m].Take(s_);
        s_.acquisitionMode = 255;
        for (int i = 0; i < kSheetReads; ++i) {
            s_.Acquisition().ReadEightLineStrip(black[m]);
        }
        s_.acquisitionMode = 254;
        for (int i = 0; i < kSheetReads; ++i) {
            CSumBuf strip;
            s_.Acquisition().ScanReferenceStrip(strip);
            // Four strips are summed and then averaged into one sheet-white line.
            sheetWhite[m].Add(strip);
        }
        sheetWhite[m].Average();
        // A column darker with the sheet than without light is noise; it counts as 0 rather
        // than wrapping to a huge value.
        sheetWhite[m].SubtractFloor(black[m], 0);
    }
    s_.TryObjectPosition(4);

    for (int m = 0; m < kModes; ++m) {
        // Restoring each mode's full snapshot makes its backing read use the registers of its
        // sheet read.
        snapshots[m].Restore(s_);
        // The first pass left the last mode's samples per pixel; each mode's backing must be
        // read with its own, or a colour line would be divided by a one-plane backing.
        s_.samplesPerPixel = kModeTable[m].samplesPerPixel;
        s_.acquisitionMode = 254;
        for (int i = 0; i < kBackingReads; ++i) {
            CSumBuf strip;
            s_.Acquisition().ReadEightLineStrip(strip);
            backingWhite[m].Add(strip);
        }
        backingWhite[m].Average();
        backingWhite[m].SubtractFloor(black[m], 0);
    }

    sheet_ = CLCAInfoHeaderList();
    backing_ = CLCAInfoHeaderList();
    for (int resolution : {300, 600}) {
        s_.xResolution = s_.yResolution = static_cast<std::uint16_t>(resolution);
        // A negative maximum width is treated as 0.
        const std::size_t w = static_cast<std::size_t>(std::max(s_.MaxWidth(), 0));
        for (int m = 0; m < kModes; ++m) {
            const Mode& mode = kModeTable[m];
            CLCAInfoHeader header;
            header.samplesPerPixel = mode.samplesPerPixel;
            header.width = static_cast<std::uint32_t>(w);
            // Two bytes per value: a width of 1000 gives 2000 bytes for gray and 6000 for colour.
            header.dataLength = static_cast<std::uint32_t>(w * 2 * mode.samplesPerPixel);
            header.resolution = static_cast<std::uint16_t>(resolution);
            header.filterA = mode.filterA;
            header.filterB = mode.filterB;
            // The same header and snapshot go into both lists at the same index; WriteFiles pairs
            // sheet_ and backing_ by that index.
            sheet_.Add(header, BuildLine(sheetWhite[m], mode.samplesPerPixel, w), snapshots[m]);
            backing_.Add(header, BuildLine(backingWhite[m], mode.samplesPerPixel, w), snapshots[m]);
        }
    }
    return static_cast<int>(sheet_.Count() + backing_.Count());
}

std::vector<std::uint8_t> CDokotaiAdjustment::FileBytes(
    std::uint32_t time,
    const std::vector<std::pair<CLCAInfoHeader, std::vector<std::uint32_t>>>& entries) {
    // The 12-byte head holds the time, the value 1, and the entry count, which is filled in at
    // offset 8 once the entries are appended.
    std::vector<std::uint8_t> bytes(12, 0);
    Put32(bytes, 0, time);
    Put32(bytes, 4, 1);
    for (const auto& [header, values] : entries) {
        const auto head = header.Bytes();
        bytes.insert(bytes.end(), head.begin(), head.end());
        for (std::uint32_t value : values) {
            // Values saturate at 65535, so 70000 is written as FF FF.
            const std::uint32_t v = std::min<std::uint32_t>(value, 65535);
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    Put32(bytes, 8, static_cast<std::uint32_t>(entries.size()));
    return bytes;
}

int CDokotaiAdjustment::WriteFiles() {
    using Entries = std::vector<std::pair<CLCAInfoHeader, std::vector<std::uint32_t>>>;
    Entries smoothedEntries;
    Entries rawEntries;
    CDokotaiSmoothing smoothing;
    for (std::size_t i = 0; i < sheet_.Count(); ++i) {
        const CLCAInfoHeader& base = sheet_.Header(i);
        const CSumBuf ratio = RatioLine(sheet_.Line(i), backing_.Line(i));
        std::vector<CSumBuf> halves = Halves(ratio, base.samplesPerPixel);
        std::vector<std::uint32_t> raw[2];
        std::vector<std::uint32_t> smooth[2];
        for (std::size_t h = 0; h < halves.size(); ++h) {
            // Every half is reversed before smoothing, so the stored values run opposite to the
            // built line.
            halves[h].Reverse();
            const std::vector<std::uint32_t>& values = halves[h].Values();
            const std::vector<std::uint32_t> smoothed = smoothing.Smooth(values, base.resolution);
            // h % 2 puts fronts into side 0 and backs into side 1; for colour, each side then
            // holds the three planes one after another.
            raw[h % 2].insert(raw[h % 2].end(), values.begin(), values.end());
            smooth[h % 2].insert(smooth[h % 2].end(), smoothed.begin(), smoothed.end());
        }
        for (std::uint16_t side = 0; side < 2; ++side) {
            CLCAInfoHeader header = base;
            header.side = side;
            // The length counts two bytes per value, matching what FileBytes writes for each
            // value.
            header.dataLength = static_cast<std::uint32_t>(smooth[side].size() * 2);
            header.smoothed = 1;
            smoothedEntries.emplace_back(header, smooth[side]);
            header.dataLength = static_cast<std::uint32_t>(raw[side].size() * 2);
            header.smoothed = 0;
            rawEntries.emplace_back(header, raw[side]);
        }
    }
    // Seconds since the epoch, cut to 32 bits, stamp both files of the run.
    const auto now =
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    // Each file appears whole or not at all, so a failed run never leaves a file that the
    // flash write or a later reader would take for a complete one. The smoothed file comes
    // last: when it is new, its raw partner of the same run is there too.
    for (const auto& [path, entries] :
         {std::pair{RawFile(), &rawEntries}, std::pair{SmoothedFile(), &smoothedEntries}}) {
        const std::vector<std::uint8_t> bytes = FileBytes(now, *entries);
        CAtomicFileWriter writer(path, CAtomicFileWriter::Links::Refuse);
        if (!writer.IsOpen() || !writer.Write(bytes.data(), bytes.size()) || !writer.Commit()) {
            // The error is built from errno, with the writer's own text attached as context.
            CCmdError error = CCmdError::FromCode(static_cast<std::uint32_t>(errno));
            error.SetContext(writer.Error());
            throw error;
        }
    }
    // The result counts the smoothed entries: two per sheet line, one for each side.
    return static_cast<int>(smoothedEntries.size());
}

int CDokotaiAdjustment::Run() {
    if (Collect() == 0) {
        return 0;
    }
    const int entries = WriteFiles();
    // The flash write uses the same waits; if it throws, both files have already been written.
    CAdjustDataWriter(s_, waits_).Write(SmoothedFile());
    return entries;
}
