#include "sim/CSimScanCommands.h"

#include <algorithm>

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

namespace {

using SimReply::Fail;

bool NoParameter(const SimExchange& e) {
    return e.cdb[1] == 0 && SimReply::Get24(e.cdb, 3) == 0;
}

// Scan-mode pages by code: their total length (header included).
std::size_t ScanModePageSize(Byte code) {
    switch (code) {
        case 0x30:
        case 0x32:
        case 0x36:
            return 20;
        case 0x34:
            return 90;
        default:
            return 0;
    }
}

}  // namespace

CSimScanCommands::CSimScanCommands(CSimEngine& engine) : engine_(engine) {
    std::vector<Byte> page32(20, 0);
    page32[4] = 0x32;
    page32[5] = 0x0E;
    page32[7] = 0x01;
    scanModePages_[0x32] = page32;
}

void CSimScanCommands::Register(CSimCommandTable& table) {
    table.Register(0x15, 6, [this](const SimExchange& e) { return ModeSelect(e); });
    table.Register(0x1B, 6, [this](const SimExchange& e) { return Scan(e); });
    table.Register(0x24, 10, [this](const SimExchange& e) { return SetWindow(e); });
    table.Register(0xD5, 6, [this](const SimExchange& e) { return ReadScanMode(e); });
    table.Register(0xD6, 6, [this](const SimExchange& e) { return DefineScanMode(e); });
    table.Register(0xE0, 10, [this](const SimExchange& e) { return ReadAdjustment(e); });
    table.Register(0xE1, 10, [this](const SimExchange& e) { return SendAdjustment(e); });
    table.RegisterRead(0x00, [this](const SimExchange& e) { return ReadImage(e); });
    table.RegisterRead(0x80, [this](const SimExchange& e) { return ReadPageInfo(e); });
    table.RegisterSend(0x00, [this](const SimExchange& e) { return SendShading(e); });
    table.RegisterVendor(0x1E, [this](const SimExchange& e) { return ReadColourMode(e); });
    table.RegisterVendor(0x1F, [this](const SimExchange& e) { return SendColourMode(e); });
}

SimResult CSimScanCommands::ModeSelect(const SimExchange& exchange) {
    if (exchange.cdb[1] != 0x10 || exchange.cdb[2] != 0 || exchange.cdb[3] != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutLength(exchange, kModePageSize)) return *bad;
    const auto& d = exchange.dataOut;
    const std::uint32_t unit = SimReply::Get16(d, 8);
    if (d[4] != 0x03 || d[5] != 0x06 || d[6] != 0 || unit == 0) {
        return Fail(SimSense::kInvalidFieldInParameterList);
    }
    measurementUnit_ = static_cast<std::uint16_t>(unit);
    return SimReply::Good();
}

SimResult CSimScanCommands::SetWindow(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, kWindowPageSize)) return *bad;
    const auto& d = exchange.dataOut;
    if (SimReply::Get16(d, 6) != kWindowDescriptorLength || d[8] > 1) {
        return Fail(SimSense::kInvalidFieldInParameterList);
    }
    std::array<Byte, kWindowPageSize> window{};
    std::copy_n(d.begin(), kWindowPageSize, window.begin());
    windows_[d[8]] = window;
    return SimReply::Good();
}

SimResult CSimScanCommands::Scan(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    const std::uint32_t count = cdb[4];
    if (cdb[1] != 0 || cdb[2] != 0 || cdb[3] != 0) return Fail(SimSense::kInvalidFieldInCdb);
    if (count != 1 && count != 2) return Fail(SimSense::kParameterListLength);
    if (auto bad = SimReply::RequireOutComplete(exchange)) return *bad;
    if (auto condition = engine_.PaperCondition(true)) return Fail(*condition);
    engine_.FeedSheet();
    pageReady_ = true;
    return SimReply::Good();
}

SimResult CSimScanCommands::ReadImage(const SimExchange& exchange) {
    if (exchange.cdb[1] != 0 || SimReply::Get16(exchange.cdb, 4) != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    // No image data: the page ends here, the whole request is the residue.
    pageReady_ = false;
    return SimReply::DataWithResidue(exchange, {}, SimReply::TransferLength(exchange.cdb));
}

SimResult CSimScanCommands::ReadPageInfo(const SimExchange& exchange) {
    if (exchange.cdb[1] != 0 || SimReply::Get16(exchange.cdb, 4) != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireInLength(exchange, kPageInfoSize)) return *bad;
    const std::array<Byte, kPageInfoSize> info{};
    return SimReply::Data(exchange, info);
}

SimResult CSimScanCommands::SendShading(const SimExchange& exchange) {
    if (exchange.cdb[1] != 0 || SimReply::Get16(exchange.cdb, 4) != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutComplete(exchange)) return *bad;
    return SimReply::Good();
}

SimResult CSimScanCommands::ReadScanMode(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    if (cdb[1] != 0x10 || cdb[3] != 0) return Fail(SimSense::kInvalidFieldInCdb);
    const auto page = scanModePages_.find(cdb[2]);
    if (page == scanModePages_.end() || cdb[4] != page->second.size()) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    return SimReply::Data(exchange, page->second);
}

SimResult CSimScanCommands::DefineScanMode(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    if (cdb[1] != 0x10 || cdb[2] != 0 || cdb[3] != 0) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutComplete(exchange)) return *bad;
    const std::uint32_t length = cdb[4];
    if (length < 6) return Fail(SimSense::kParameterListLength);
    const auto& d = exchange.dataOut;
    const std::size_t size = ScanModePageSize(d[4]);
    if (size == 0 || d[5] != size - 6) return Fail(SimSense::kInvalidFieldInParameterList);
    if (length != size) return Fail(SimSense::kParameterListLength);
    scanModePages_[d[4]] =
        std::vector<Byte>(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(size));
    return SimReply::Good();
}

SimResult CSimScanCommands::ReadAdjustment(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    if (cdb[1] != 0 || cdb[2] != 0 || cdb[3] != 0 || cdb[4] != 0 || cdb[5] != 0x03) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireInLength(exchange, CSimState::kAdjustmentPageSize)) return *bad;
    return SimReply::Data(exchange, engine_.State().adjustmentPage);
}

SimResult CSimScanCommands::SendAdjustment(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    if (cdb[1] != 0 || cdb[2] != 0 || cdb[3] != 0 || cdb[4] != 0 || cdb[5] != 0x03) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutLength(exchange, CSimState::kAdjustmentPageSize))
        return *bad;
    auto& page = engine_.State().adjustmentPage;
    std::copy_n(exchange.dataOut.begin(), page.size(), page.begin());
    engine_.MarkDirty();
    return SimReply::Good();
}

SimResult CSimScanCommands::ReadColourMode(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, CSimState::kColourModePageSize)) return *bad;
    return SimReply::Data(exchange, engine_.State().colourModePage);
}

SimResult CSimScanCommands::SendColourMode(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, CSimState::kColourModePageSize))
        return *bad;
    auto& page = engine_.State().colourModePage;
    std::copy_n(exchange.dataOut.begin(), page.size(), page.begin());
    engine_.MarkDirty();
    return SimReply::Good();
}
