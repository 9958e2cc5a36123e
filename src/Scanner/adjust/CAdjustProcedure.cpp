/*
 * Helpers shared by the adjustment procedures, each acting on the scanner object s_ for logging,
 * the progress and notice queues, profile integers, the temporary folder and setting items. The
 * diagnostic writers get their folder through DebugFolder, which turns a CCmdError from TempFolder
 * into a log line and nullopt; later write failures are also logged rather than thrown. The read
 * helpers call SpreadRegisters before every read, so the per-colour gain and offset bytes always
 * match bytes 0 and 1 the procedure last set.
 */
#include "Scanner/adjust/CAdjustProcedure.h"

#include <algorithm>
#include <memory>

#include "Scanner/CScannerCorvid.h"
#include "base/COwnFile.h"
#include "base/CProfileStore.h"
#include "device/CCmdError.h"
#include "platform/CAtomicFileWriter.h"
#include "scan/BitmapFile.h"
#include "scan/CImage.h"
#include "scan/CMessageString.h"

void CAdjustProcedure::LogText(const std::string& line) const {
    s_.LogLine(line);
}

void CAdjustProcedure::Progress(const std::string& text) const {
    s_.PostProgressText(text);
}

void CAdjustProcedure::ProgressOnly(const std::string& text) const {
    s_.ProgressQueue().PutProgressText(text);
}

std::optional<std::filesystem::path> CAdjustProcedure::DebugFolder(const char* name) const {
    // Only a CCmdError is turned into nullopt; any other exception from TempFolder passes to the
    // caller.
    try {
        return TempFolder();
    } catch (const CCmdError& failure) {
        LogText(std::string("cannot write ") + name + ": " + failure.Text() + "\n");
        return std::nullopt;
    }
}

void CAdjustProcedure::WriteDebugBitmap(const CImage& image, const char* name) const {
    const std::optional<std::filesystem::path> folder = DebugFolder(name);
    if (!folder) {
        return;
    }
    // The folder is the tool's own: a link planted under the name is refused, not followed.
    CAtomicFileWriter file(*folder / name, CAtomicFileWriter::Links::Refuse);
    std::string error;
    // Commit runs only when the bitmap was written, and the bitmap writer's own error text is
    // preferred over the file writer's in the log line.
    if (!imagefiles::WriteImageAsBitmap(image, file, &error) || !file.Commit()) {
        LogText(std::string("cannot write ") + name + ": " +
                (error.empty() ? file.Error() : error) + "\n");
    }
}

void CAdjustProcedure::WriteDebugText(const std::vector<std::uint8_t>& values,
                                      const char* name) const {
    const std::optional<std::filesystem::path> folder = DebugFolder(name);
    if (!folder) {
        return;
    }
    std::string text;
    for (std::uint8_t value : values) {
        // Each value is written as decimal on its own line, so {7, 255} becomes "7\n255\n".
        text += std::to_string(value) + '\n';
    }
    // A name in the temporary folder that is not this user's own file is left alone.
    COwnFile out(*folder / name, COwnFile::Access::Replace, 0644);
    if (!out.WriteAll(text.data(), text.size())) {
        // The writer's error text is added only when the file never opened; a failed write after
        // opening logs just the name.
        LogText(std::string("cannot write ") + name + (out.IsOpen() ? "" : ": " + out.Error()) +
                "\n");
    }
}

void CAdjustProcedure::Notice(const std::string& text) const {
    // The line goes to the log before the message is queued, so the log holds it even if the
    // window never shows it.
    s_.LogLine(text + "\n");
    s_.NoticeQueue().Put(std::make_unique<CMessageString>(0, text));
}

int CAdjustProcedure::ProfileInt(const char* entry, int defaultValue) const {
    const CProfileStore* store = s_.Acquisition().ProfileStore();
    // Without a profile store every entry answers its default, so ProfileInt("VBOffsetMin", 10)
    // gives 10.
    return store != nullptr ? store->GetInt("Scanner", entry, defaultValue) : defaultValue;
}

std::filesystem::path CAdjustProcedure::TempFolder() const {
    return s_.Acquisition().TempFolder();
}

void CAdjustProcedure::Item(int item, std::int32_t value) {
    s_.ApplyItem(item, value);
}

void CAdjustProcedure::AllLedsOff() {
    // Items 23 to 34 inclusive are twelve items, all set before items 39 and 42.
    for (int item = 23; item <= 34; ++item) {
        Item(item, 0);
    }
    Item(39, 0);
    Item(42, 0);
}

void CAdjustProcedure::PrepareEightLineRead(std::int32_t acquisitionMode, bool duplex) {
    s_.acquisitionMode = acquisitionMode;
    s_.duplex = duplex ? 1 : 0;
    s_.yResolution = s_.xResolution;
    s_.bitsPerSample = 12;
    s_.SetWidth(s_.BaseMaxWidth());
    s_.length = 8;
    s_.scanModeFlag = 0;
    s_.additionalModeFlag = 0;
}

void CAdjustProcedure::PickChartSheet(const std::function<void()>& options,
                                      bool keepAdditionalTemplate) {
    s_.xResolution = 300;
    s_.yResolution = 300;
    s_.dataOrder = 16;
    // The resolution and data order must be set before DefineScanMode, and options runs after the
    // width is set but before DefineAdditionalScanMode, so the options' members reach that page.
    s_.DefineScanMode();
    s_.duplex = 1;
    s_.SetWidth(s_.width);
    options();
    s_.DefineAdditionalScanMode(keepAdditionalTemplate ? 1 : 0);
    s_.TestUnitReady();
    s_.ObjectPosition(1);
}

void CAdjustProcedure::SpreadRegisters() {
    for (auto* group :
         {s_.gains[tagSETTING::kWorkingGroup], s_.offsets[tagSETTING::kWorkingGroup]}) {
        // Example: with byte 0 at 40 and byte 1 at 52, bytes 3 to 5 become 40 and bytes 6 to 8
        // become 52, in both the gains and the offsets; bytes 0 to 2 are left as they are.
        std::fill_n(group + 3, 3, group[tagSETTING::kFrontAndFBRed]);
        std::fill_n(group + 6, 3, group[tagSETTING::kBackAndFBBlueGrayEven]);
    }
}

void CAdjustProcedure::ReadReference(CSumBuf& buffer, bool prepare) {
    // The samples per pixel may have changed since the window was set up.
    s_.SetWidth(s_.width);
    SpreadRegisters();
    s_.Acquisition().ReadReferenceLines(buffer, prepare, 0);
}

void CAdjustProcedure::ReadStrip(CSumBuf& buffer) {
    SpreadRegisters();
    s_.Acquisition().ReadEightLineStrip(buffer);
}

void CAdjustProcedure::FrontAndBack(const CSumBuf& line, CSumBuf& front, CSumBuf& back) const {
    // With three planes of four values in a twelve-value line, front gets values 0, 1, 4, 5, 8, 9
    // and back gets 2, 3, 6, 7, 10, 11.
    if (s_.samplesPerPixel == 3) {
        CSumBuf planes[3];
        line.SplitThirds(planes[0], planes[1], planes[2]);
        front = CSumBuf();
        back = CSumBuf();
        for (const CSumBuf& plane : planes) {
            CSumBuf first;
            CSumBuf second;
            plane.SplitHalves(first, second);
            front.Concatenate(first);
            back.Concatenate(second);
        }
    } else {
        line.SplitHalves(front, back);
    }
}
