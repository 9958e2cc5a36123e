/*
 * Serves the scanning commands of the simulated scanner: each handler checks the command block and
 * parameter data, then either stores settings or answers from them. MODE SELECT sets the
 * measurement unit that SET WINDOW uses to convert window positions to 1/1200 inch, and DEFINE
 * SCAN MODE stores whole mode pages, one of which decides duplex. SCAN requires the windows to be
 * set first; it builds a scan job from them, from the engine's persistent state and from live
 * counters, creates a page generator and feeds a sheet. Image reads then hand the page out in
 * order until a short read ends it, while the page information read keeps reporting the last
 * page's size.
 */
#include "sim/CSimImageCommands.h"

#include <algorithm>

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

namespace {

using SimReply::Fail;

constexpr Byte kModeSelect = 0x15;
constexpr Byte kScan = 0x1B;
constexpr Byte kSetWindow = 0x24;
constexpr Byte kReadScanMode = 0xD5;
constexpr Byte kDefineScanMode = 0xD6;
constexpr Byte kReadAdjustment = 0xE0;
constexpr Byte kSendAdjustment = 0xE1;
constexpr Byte kAdjustmentPageByte5 = 0x03;

// Identifiers FDh to FFh mark reference reads: Scan skips the paper check and the sheet feed for
// them, and BuildJob gives them no light correction.
bool IsReference(Byte identifier) {
    return identifier == 0xFD || identifier == 0xFE || identifier == 0xFF;
}

}  // namespace

CSimImageCommands::CSimImageCommands(CSimEngine& engine) : engine_(engine) {
    // The scan-mode page as the scanner starts: page 32h, simplex, line order.
    scanModePage_[4] = 0x32;
    // The rest of the page stays zero, so byte 6 is not 2 and Scan and BuildJob treat the scanner
    // as simplex until a DEFINE SCAN MODE stores a page that says otherwise.
    scanModePage_[5] = 0x0E;
    scanModePage_[7] = 0x01;
}

void CSimImageCommands::Register(CSimCommandTable& table) {
    table.Register(kModeSelect, 6, [this](const SimExchange& e) { return ModeSelect(e); });
    table.Register(kSetWindow, 10, [this](const SimExchange& e) { return SetWindow(e); });
    table.Register(kDefineScanMode, 6, [this](const SimExchange& e) { return DefineScanMode(e); });
    table.Register(kReadScanMode, 6, [this](const SimExchange& e) { return ReadScanMode(e); });
    table.Register(kReadAdjustment, 10, [this](const SimExchange& e) { return ReadAdjustment(e); });
    table.Register(kSendAdjustment, 10, [this](const SimExchange& e) { return SendAdjustment(e); });
    table.Register(kScan, 6, [this](const SimExchange& e) { return Scan(e); });
    table.RegisterRead(0x00, [this](const SimExchange& e) { return ReadImage(e); });
    table.RegisterRead(0x80, [this](const SimExchange& e) { return ReadPageInformation(e); });
    table.RegisterVendor(0x1E, [this](const SimExchange& e) { return ReadColourMode(e); });
    table.RegisterVendor(0x1F, [this](const SimExchange& e) { return SendColourMode(e); });
}

SimResult CSimImageCommands::ModeSelect(const SimExchange& exchange) {
    // Bit 10h of CDB byte 1 must be set, or the command fails before any parameter data is looked
    // at; DefineScanMode makes the same check.
    if ((exchange.cdb[1] & 0x10) == 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutLength(exchange, 12)) {
        return *bad;
    }
    const auto& data = exchange.dataOut;
    // Only one page is accepted: code 03h with length 06h at bytes 4 and 5. The 16-bit unit at
    // bytes 8–9 is then taken as the number of measurement steps per inch.
    if (data[4] != 0x03 || data[5] != 0x06) {
        return Fail(SimSense::kInvalidFieldInParameterList);
    }
    const auto unit = static_cast<std::uint16_t>(SimReply::Get16(data, 8));
    // Zero is refused because unit_ is a divisor in SetWindow's conversions.
    if (unit == 0) {
        return Fail(SimSense::kInvalidFieldInParameterList);
    }
    // Windows already set keep the positions they were converted with; only later SET WINDOW
    // commands use the new unit.
    unit_ = unit;
    return SimReply::Good();
}

SimResult CSimImageCommands::SetWindow(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireOutLength(exchange, kWindowSize)) {
        return *bad;
    }
    const auto& data = exchange.dataOut;
    const Byte id = data[8];
    const std::uint32_t xres = SimReply::Get16(data, 10);
    const std::uint32_t yres = SimReply::Get16(data, 12);
    const Byte composition = data[33];
    const Byte bits = data[34];
    const Byte order = data[37];
    // id is at most 1, which also keeps the windows_[id] index below in range. Resolutions must
    // lie within 50 to 1200, composition must be 2 or 5, depth 8, 12 or 16 bits, and order 10h or
    // 20h; any other value rejects the whole window and leaves the stored one unchanged.
    const bool sane = id <= 1 && xres >= 50 && xres <= 1200 && yres >= 50 && yres <= 1200 &&
                      (composition == 2 || composition == 5) &&
                      (bits == 8 || bits == 12 || bits == 16) && (order == 0x10 || order == 0x20);
    if (!sane) {
        return Fail(SimSense::kInvalidFieldInParameterList);
    }
    SimWindowData& window = windows_[id];
    window.set = true;
    window.xResolution = static_cast<std::uint16_t>(xres);
    window.yResolution = static_cast<std::uint16_t>(yres);
    // Positions arrive in the measurement unit; the generator works in 1/1200 inch.
    const auto toBase = [this](std::uint32_t value) {
        // The multiply is done in 64 bits so large positions cannot overflow before the division.
        // Example: with unit 300, a left edge of 150 becomes 150 * 1200 / 300 = 600, which is half
        // an inch.
        return static_cast<std::uint32_t>(std::uint64_t{value} * 1200 / unit_);
    };
    window.left = toBase(SimReply::Get32(data, 14));
    // The top offset is signed: a window may start before the expected top edge.
    window.top = static_cast<std::int32_t>(
        static_cast<std::int64_t>(static_cast<std::int32_t>(SimReply::Get32(data, 18))) * 1200 /
        unit_);
    window.width = toBase(SimReply::Get32(data, 22));
    window.length = toBase(SimReply::Get32(data, 26));
    window.composition = composition;
    window.bitsPerPixel = bits;
    window.order = order;
    // Bit 08h of byte 50 sets the window's full-length flag.
    window.fullLength = (data[50] & 0x08) != 0;
    return SimReply::Good();
}

SimResult CSimImageCommands::DefineScanMode(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireOutComplete(exchange)) {
        return *bad;
    }
    const auto& data = exchange.dataOut;
    // The page code sits at byte 4, so anything shorter than 6 bytes is refused outright, as is a
    // CDB without bit 10h in byte 1.
    if (data.size() < 6 || (exchange.cdb[1] & 0x10) == 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    const Byte page = data[4];
    const auto store = [&data](auto& target) {
        // A page is stored only when the sent length equals the target page's size exactly: 20
        // bytes for pages 30h, 32h and 36h, 90 for 34h. The header bytes are copied too, so byte 6
        // of page 32h becomes the duplex switch that Scan reads.
        if (data.size() != target.size()) {
            return false;
        }
        std::copy(data.begin(), data.end(), target.begin());
        return true;
    };
    bool stored = false;
    switch (page) {
        case 0x30:
            stored = store(additionalPage_);
            break;
        case 0x32:
            stored = store(scanModePage_);
            break;
        case 0x34:
            stored = store(imprinterPage_);
            break;
        case 0x36:
            stored = store(filterPage_);
            break;
        default:
            break;
    }
    return stored ? SimReply::Good() : Fail(SimSense::kInvalidFieldInParameterList);
}

SimResult CSimImageCommands::ReadScanMode(const SimExchange& exchange) {
    // Of the stored pages, only the scan-mode page 32h can be read back.
    if (exchange.cdb[2] != 0x32) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireInLength(exchange, kScanModePageSize)) {
        return *bad;
    }
    return SimReply::Data(exchange, scanModePage_);
}

SimResult CSimImageCommands::ReadAdjustment(const SimExchange& exchange) {
    // Byte 5 of the CDB must be 03h for both reading and sending the adjustment page.
    if (exchange.cdb[5] != kAdjustmentPageByte5) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireInLength(exchange, CSimState::kAdjustmentPageSize)) {
        return *bad;
    }
    return SimReply::Data(exchange, engine_.State().adjustmentPage);
}

SimResult CSimImageCommands::SendAdjustment(const SimExchange& exchange) {
    if (exchange.cdb[5] != kAdjustmentPageByte5) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutLength(exchange, CSimState::kAdjustmentPageSize)) {
        return *bad;
    }
    std::copy(exchange.dataOut.begin(), exchange.dataOut.end(),
              engine_.State().adjustmentPage.begin());
    // The adjustment page lives in the engine's state rather than in this object, so the engine is
    // told it has changed; SendColourMode does the same for the colour-mode page.
    engine_.MarkDirty();
    return SimReply::Good();
}

SimResult CSimImageCommands::ReadColourMode(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireInLength(exchange, CSimState::kColourModePageSize)) {
        return *bad;
    }
    return SimReply::Data(exchange, engine_.State().colourModePage);
}

SimResult CSimImageCommands::SendColourMode(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireOutLength(exchange, CSimState::kColourModePageSize)) {
        return *bad;
    }
    std::copy(exchange.dataOut.begin(), exchange.dataOut.end(),
              engine_.State().colourModePage.begin());
    engine_.MarkDirty();
    return SimReply::Good();
}

SimScanJob CSimImageCommands::BuildJob(Byte identifier) const {
    const CSimState& state = engine_.State();
    SimScanJob job;
    job.windows = windows_;
    job.duplex = scanModePage_[6] == 2;
    job.identifier = identifier;
    // The sensor type is capped at 3, so any larger value is treated as type 3.
    job.sensorType = std::min<int>(state.SensorType(), 3);
    const auto& page = state.adjustmentPage;
    for (std::size_t c = 0; c < 3; ++c) {
        // The adjustment page holds one 20-byte block per side. Each block has three gain bytes at
        // offset 0, three offset bytes at 4, three 16-bit LED drives at 8, 10 and 12, and three
        // opposite-side LED drives at 14, 16 and 18. The second side's block starts at byte 20.
        job.gains[0][c] = page[0 + c];
        job.offsets[0][c] = page[4 + c];
        job.leds[0][c] = static_cast<std::uint16_t>(SimReply::Get16(page, 8 + 2 * c));
        job.gains[1][c] = page[20 + c];
        job.offsets[1][c] = page[24 + c];
        job.leds[1][c] = static_cast<std::uint16_t>(SimReply::Get16(page, 28 + 2 * c));
        job.oppositeLeds[0][c] = static_cast<std::uint16_t>(SimReply::Get16(page, 14 + 2 * c));
        job.oppositeLeds[1][c] = static_cast<std::uint16_t>(SimReply::Get16(page, 34 + 2 * c));
    }
    job.sheetsFed = SimReply::Get32(state.serviceData, CSimState::kTotalCountOffset);
    for (std::size_t side = 0; side < 2; ++side) {
        // Side 0 takes filter-page bytes 11 and 13, and side 1 takes bytes 12 and 14.
        job.filterA[side] = filterPage_[11 + side];
        job.filterB[side] = filterPage_[13 + side];
    }
    // The image path corrects the light of the documents it shades (8-bit scans) with what
    // the adjustment flash area holds; reference reads and raw scans stay as measured.
    if (!IsReference(identifier) && windows_[0].bitsPerPixel == 8) {
        // The table is parsed from the flash image at each scan, and it is attached only when it
        // holds entries, so an empty area leaves job.dokotai unset.
        std::vector<Byte> area(CSimDokotaiArea::kSize);
        state.flash.ReadMapped(CSimDokotaiArea::kStart, area);
        auto table = std::make_shared<CSimDokotaiArea>(CSimDokotaiArea::Parse(area));
        if (!table->Empty()) {
            job.dokotai = std::move(table);
        }
    }
    // Only a sheet lying over the plate hides it; one held at the registration sensor, or
    // still on its way, leaves the plate in view.
    job.sheetOverPlate = engine_.SheetCovers(engine_.Config().paperPath.plateMm);
    // Registration positions: 246 right, 247 centre, 248 left; everything else the centre.
    std::size_t position = CSimState::kCentre;
    if (identifier == 0xF6) position = CSimState::kRight;
    if (identifier == 0xF8) position = CSimState::kLeft;
    // The state array's index is mapped to the job's order: left becomes 0, centre 1 and right 2.
    job.position = position == CSimState::kLeft ? 0 : position == CSimState::kCentre ? 1 : 2;
    const SimLive& live = engine_.Live();
    for (int side = 0; side < 2; ++side) {
        job.ledColdness[static_cast<std::size_t>(side)] =
            engine_.LedWarmth().Coldness(side, live.wallMs);
    }
    // Scan increments the counter only after BuildJob returns, so the first scan is built with the
    // value the counter had before it.
    job.scanNumber = live.scans;
    // The state stores the on-position negated, so it is flipped back here.
    job.onDots = -state.registration[position].onNegated;
    job.offDots = state.registration[position].off;
    job.fbOffsetDots = state.fbOffset;
    job.scaleRate = state.scaleRate;
    job.sensorCorrection = static_cast<std::int32_t>(
        SimReply::Get32(state.serviceData, CSimState::kSensorCorrectionOffset));
    return job;
}

SimResult CSimImageCommands::Scan(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireOutComplete(exchange)) {
        return *bad;
    }
    const std::size_t count = exchange.dataOut.size();
    const bool duplex = scanModePage_[6] == 2;
    // The window list in the data must hold exactly one identifier in simplex and two in duplex.
    // More than two is reported as too many windows; any other wrong count is reported as an
    // invalid CDB field.
    if (count != (duplex ? 2u : 1u)) {
        return Fail(count > 2 ? SimSense::kTooManyWindows : SimSense::kInvalidFieldInCdb);
    }
    // Every window the scan uses must have been set by SET WINDOW first; the second window is
    // needed only for duplex.
    if (!windows_[0].set || (duplex && !windows_[1].set)) {
        return Fail(SimSense::kCommandSequenceError);
    }
    // Only the first identifier in the list chooses the kind of read.
    const Byte identifier = exchange.dataOut[0];
    if (!IsReference(identifier)) {
        // A sheet already waiting in the path is scanned; else one comes from the tray.
        if (auto condition = engine_.PaperCondition(!engine_.Live().SheetInPath())) {
            return Fail(*condition);
        }
    }
    page_ = std::make_unique<CSimPageGenerator>(engine_.SheetImaging(), BuildJob(identifier));
    ++engine_.Live().scans;
    // A new scan replaces any page still being read, so the read position and the cached line
    // start over.
    served_ = 0;
    cachedLine_ = -1;
    lineBuffer_.assign(page_->LineBytes(), 0);
    lastLines_ = page_->Lines();
    lastWidth_ =
        static_cast<int>(std::uint64_t{windows_[0].width} * windows_[0].xResolution / 1200);
    lastLineBytes_ = page_->LineBytes();
    if (!IsReference(identifier)) {
        // The sheet leaves the tray and passes the sensors while the page is read.
        engine_.FeedSheet();
    }
    return SimReply::Good();
}

SimResult CSimImageCommands::ReadImage(const SimExchange& exchange) {
    // CDB bytes 4 and 5 must be zero. Without a page, either because no SCAN came first or because
    // a short read already ended it, the read is a sequence error.
    if (exchange.cdb[4] != 0 || exchange.cdb[5] != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (!page_) {
        return Fail(SimSense::kCommandSequenceError);
    }
    const std::size_t requested = SimReply::TransferLength(exchange.cdb);
    if (exchange.dataIn.size() < requested) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    const std::size_t total = page_->PageBytes();
    // The page is handed out as one continuous byte stream that ignores line boundaries. When the
    // remaining bytes equal the request exactly, the read is full and the page stays; the next
    // read then gives 0 bytes and ends it with the whole request as residue.
    const std::size_t given = std::min(requested, total - served_);
    const std::size_t lineBytes = page_->LineBytes();
    std::size_t written = 0;
    while (written < given) {
        const std::size_t at = served_ + written;
        const int line = static_cast<int>(at / lineBytes);
        if (line != cachedLine_) {
            page_->Line(line, lineBuffer_.data());
            cachedLine_ = line;
        }
        const std::size_t inLine = at % lineBytes;
        const std::size_t count = std::min(lineBytes - inLine, given - written);
        std::copy_n(lineBuffer_.begin() + static_cast<std::ptrdiff_t>(inLine), count,
                    exchange.dataIn.begin() + static_cast<std::ptrdiff_t>(written));
        written += count;
    }
    served_ += given;
    if (given < requested) {
        // The page is released once a read comes up short; the last* values remain, so page
        // information can still describe it.
        page_.reset();
        lineBuffer_.clear();
    }
    // The bytes are already in place; a short page ends with the residue reported.
    SimResult result;
    result.transferred = given;
    if (given < requested) {
        result.good = false;
        // The sense is NO SENSE with the incorrect-length indicator set and the shortfall as its
        // information value, while the bytes that were given still count as transferred.
        result.sense = SimSense::Build(SimSense::kNoSense, true,
                                       static_cast<std::uint32_t>(requested - given));
    }
    return result;
}

SimResult CSimImageCommands::ReadPageInformation(const SimExchange& exchange) {
    const std::size_t requested = SimReply::TransferLength(exchange.cdb);
    // A zero length is refused. The answer is built from the last* values, so it also works after
    // the page has ended, and before any scan it reports zeros.
    if (requested == 0 || exchange.dataIn.size() < requested) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    // Width, lines and bytes per line of the page being read, or of the last one.
    std::array<Byte, kPageInformationUsed> info{};
    SimReply::Put32(info, 0, static_cast<std::uint32_t>(lastWidth_));
    SimReply::Put32(info, 4, static_cast<std::uint32_t>(lastLines_));
    SimReply::Put32(info, 8, static_cast<std::uint32_t>(lastLineBytes_));
    if (requested > info.size()) {
        // A request longer than the 12 used bytes is answered short with the residue reported; a
        // shorter one receives only the leading bytes.
        return SimReply::DataWithResidue(exchange, info, requested);
    }
    return SimReply::Data(exchange, std::span<const Byte>(info.data(), requested));
}
