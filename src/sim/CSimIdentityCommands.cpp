/*
 * Answers the identification and status commands. Register binds opcodes, and read and vendor
 * sub-codes, to member handlers. Each handler first checks the CDB's fixed fields, failing with
 * invalid-field sense, then builds its reply through SimReply, usually cut to the host's
 * allocation length. The handlers share the engine's live state (sense, pending texts, flags,
 * double-feed coefficient) and its stored state (error log, boot-program flag). Resets and reboots
 * are only requested from the bus owner, not carried out here.
 */
#include "sim/CSimIdentityCommands.h"

#include <algorithm>
#include <vector>

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

namespace {

using SimReply::Fail;

// Fills exactly width bytes at offset: text "AB" with width 4 and pad ' ' gives 'A','B',' ',' '.
// Longer text is cut at width. The caller keeps offset plus width inside out.
void PutText(std::span<Byte> out, std::size_t offset, std::size_t width, const std::string& text,
             Byte pad) {
    for (std::size_t i = 0; i < width; ++i) {
        out[offset + i] = i < text.size() ? static_cast<Byte>(text[i]) : pad;
    }
}

}  // namespace

// Sensor types 2 and 3 report 5184 (3 × 1728); every other type reports 5616.
std::uint32_t CSimIdentityCommands::MaxWidth(Byte sensorType) {
    return sensorType == 2 || sensorType == 3 ? 3 * 1728 : 5616;
}

// The handlers capture this, so this object must outlive every call the table makes through them.
void CSimIdentityCommands::Register(CSimCommandTable& table) {
    table.Register(0x00, 6, [this](const SimExchange& e) { return TestUnitReady(e); });
    table.Register(0x03, 6, [this](const SimExchange& e) { return RequestSense(e); });
    table.Register(0x12, 6, [this](const SimExchange& e) { return Inquiry(e); });
    table.Register(0x1C, 6, [this](const SimExchange& e) { return DiagnosticResult(e); });
    table.Register(0xFD, 10, [this](const SimExchange& e) { return ErrorLog(e); });
    table.Register(0xFE, 10, [this](const SimExchange& e) { return NoDataVendor(e); });
    table.RegisterRead(0x84, [this](const SimExchange& e) { return PendingText(e); });
    table.RegisterRead(0x8B, [this](const SimExchange& e) { return StateFlag(e); });
    table.RegisterRead(0x99, [this](const SimExchange& e) { return Information(e); });
    table.RegisterRead(0xA1, [this](const SimExchange& e) { return PaperEjected(e); });
    table.RegisterVendor(0xCF, [this](const SimExchange& e) { return ComponentVersion(e); });
    // BusControl serves all three sub-codes and tells them apart by cdb[2].
    for (Byte sub : {Byte{0x65}, Byte{0x66}, Byte{0xC7}}) {
        table.RegisterVendor(sub, [this](const SimExchange& e) { return BusControl(e); });
    }
    for (Byte sub : {Byte{0xFC}, Byte{0xFD}}) {
        table.RegisterVendor(sub, [this](const SimExchange& e) { return NoDataVendor(e); });
    }
}

SimResult CSimIdentityCommands::TestUnitReady(const SimExchange& exchange) {
    if (exchange.cdb[4] != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    return SimReply::Good();
}

// Reports the sense a failed command left, or a no-sense block. It is cut to cdb[4], so an
// allocation of 8 returns its first 8 bytes.
SimResult CSimIdentityCommands::RequestSense(const SimExchange& exchange) {
    const SimLive& live = engine_.Live();
    const auto sense = live.hasSense ? live.lastSense : SimSense::Build(SimSense::kNoSense);
    SimResult result = SimReply::Data(
        exchange,
        std::span<const Byte>(sense.data(), std::min<std::size_t>(sense.size(), exchange.cdb[4])));
    // Cleared after every request, even one with allocation 0, so a second Request Sense reports
    // no sense.
    engine_.Live().hasSense = false;
    return result;
}

SimResult CSimIdentityCommands::Inquiry(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    const std::size_t allocation = cdb[4];
    const bool vitalProductData = (cdb[1] & 0x01) != 0;
    // Only the vital-product-data bit may be set in byte 1.
    if ((cdb[1] & 0xFE) != 0 || cdb[3] != 0 || cdb[5] != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    const CSimConfig& config = engine_.Config();
    CSimState& state = engine_.State();
    if (!vitalProductData) {
        if (cdb[2] != 0) {
            return Fail(SimSense::kInvalidFieldInCdb);
        }
        std::vector<Byte> data(kStandardInquirySize, 0);
        data[0] = 0x06;  // scanner device
        data[2] = 0x02;
        data[3] = 0x02;
        // Byte 4 counts the bytes after byte 4.
        data[4] = static_cast<Byte>(kStandardInquirySize - 5);
        PutText(data, 8, 8, config.vendor, ' ');
        PutText(data, 16, 16, config.product, ' ');
        // The revision changes while the boot program runs.
        PutText(data, 32, 4, engine_.Revision(), ' ');
        return SimReply::Data(
            exchange, std::span<const Byte>(data.data(), std::min(data.size(), allocation)));
    }
    // The boot program knows no vital product data; an unknown page is a bad field either way.
    if (cdb[2] != kCapabilitiesPage || state.bootProgram) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    std::vector<Byte> page(kCapabilitiesSize, 0);
    page[0] = 0x06;
    page[1] = kCapabilitiesPage;
    // Byte 3 counts the bytes after the four-byte page header.
    page[3] = static_cast<Byte>(kCapabilitiesSize - 4);
    SimReply::Put16(page, 5, kBaseResolution);
    SimReply::Put16(page, 7, kBaseResolution);
    SimReply::Put32(page, 20, MaxWidth(state.SensorType()));
    SimReply::Put32(page, 24, kMaxLength);
    page[29] = kCapabilityByte;
    return SimReply::Data(exchange,
                          std::span<const Byte>(page.data(), std::min(page.size(), allocation)));
}

SimResult CSimIdentityCommands::DiagnosticResult(const SimExchange& exchange) {
    if (exchange.cdb[1] != 0 || exchange.cdb[2] != 0 || exchange.cdb[3] != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    std::array<Byte, 8> data{};
    // Bytes 0..3 stay zero; the code goes at bytes 4..7, and at most 8 bytes are sent.
    SimReply::Put32(data, 4, engine_.Live().diagnosticCode);
    return SimReply::Data(
        exchange, std::span<const Byte>(data.data(), std::min<std::size_t>(8, exchange.cdb[4])));
}

SimResult CSimIdentityCommands::ComponentVersion(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireInLength(exchange, kComponentSize)) {
        return *bad;
    }
    // The component index comes from bytes 4..5 and must be below the configured count.
    const std::uint32_t index = SimReply::Get16(exchange.cdb, 4);
    const auto& components = engine_.Config().components;
    if (exchange.cdb[3] != 0 || index >= components.size()) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    std::array<Byte, kComponentSize> data{};
    PutText(data, 0, 16, components[index].name, 0);
    PutText(data, 16, 8, components[index].version, 0);
    return SimReply::Data(exchange, data);
}

SimResult CSimIdentityCommands::ErrorLog(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    if (cdb[1] != 0 || cdb[2] != 0x80 || cdb[3] != 0x22 || cdb[4] != 0 || cdb[5] != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    // Must be a whole number of records; 0 passes and sends no data. For three records' length and
    // a one-record log, the reply is that record followed by two zero records.
    const std::uint32_t length = SimReply::TransferLength(cdb);
    if (length % CSimState::kErrorRecordSize != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    // The scanner's log area holds empty (all-zero) records after the ones it has, so a log
    // shorter than asked still fills the whole transfer: nothing of the host's buffer is
    // left as it was.
    const auto& log = engine_.State().errorLog;
    const std::size_t count =
        std::min<std::size_t>(length / CSimState::kErrorRecordSize, log.size());
    std::vector<Byte> data;
    for (std::size_t i = 0; i < count; ++i) {
        data.insert(data.end(), log[i].begin(), log[i].end());
    }
    data.resize(length, 0);
    return SimReply::Data(exchange, data);
}

SimResult CSimIdentityCommands::PendingText(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireInLength(exchange, 8)) {
        return *bad;
    }
    std::array<Byte, 8> data{};
    auto& pending = engine_.Live().pendingTexts;
    if (!pending.empty()) {
        // Each read takes one queued text, cut to 8 bytes. An empty queue returns 8 zero bytes.
        PutText(data, 0, 8, pending.front(), 0);
        pending.pop_front();
    }
    return SimReply::Data(exchange, data);
}

SimResult CSimIdentityCommands::StateFlag(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireInLength(exchange, 1)) {
        return *bad;
    }
    const std::array<Byte, 1> data{static_cast<Byte>(engine_.Live().stateFlag8B ? 1 : 0)};
    return SimReply::Data(exchange, data);
}

SimResult CSimIdentityCommands::Information(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireInLength(exchange, kInformationSize)) {
        return *bad;
    }
    // The coefficient the double-feed sensor measured on the last sheet that passed (0
    // before any has since power-on); older firmware reports it at byte 3.
    const int coefficient = engine_.Live().dfdCoefficient;
    std::array<Byte, kInformationSize> data{};
    // The revisions compare as text, character by character: "0.12" sorts before "0.13", so it
    // puts the value at byte 3.
    SimReply::Put16(data, engine_.Revision() < std::string("0.13") ? 3 : 7,
                    static_cast<std::uint32_t>(coefficient));
    return SimReply::Data(exchange, data);
}

SimResult CSimIdentityCommands::PaperEjected(const SimExchange& exchange) {
    if (auto bad = SimReply::RequireInLength(exchange, 1)) {
        return *bad;
    }
    // 1 means no sheet is left in the paper path.
    const std::array<Byte, 1> data{static_cast<Byte>(engine_.Live().SheetInPath() ? 0 : 1)};
    return SimReply::Data(exchange, data);
}

SimResult CSimIdentityCommands::BusControl(const SimExchange& exchange) {
    // Bytes 3..5 and the transfer length must be zero for every sub-code.
    if (SimReply::Get24(exchange.cdb, 3) != 0 || SimReply::TransferLength(exchange.cdb) != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    switch (exchange.cdb[2]) {
        case 0x65:
            // Only the bus owner can restart into the boot program, so this is a request. It is
            // carried out after this Good reply.
            engine_.RequestBus(CSimEngine::BusRequest::Boot);
            break;
        case 0x66:
            // Into the boot program on the same connection.
            engine_.State().bootProgram = true;
            // The boot-program flag is non-volatile, so the owner must save it.
            engine_.MarkDirty();
            break;
        default:
            // Any other cdb[2] requests a reset.
            engine_.RequestBus(CSimEngine::BusRequest::Reset);
            break;
    }
    return SimReply::Good();
}

SimResult CSimIdentityCommands::NoDataVendor(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    if (cdb[0] == 0xFE) {
        // Opcode FEh must carry fixed bytes 1..3 and zero in bytes 6..8. It changes nothing.
        if (cdb[1] != 0 || cdb[2] != 0x80 || cdb[3] != 0x22 || SimReply::Get24(cdb, 6) != 0) {
            return Fail(SimSense::kInvalidFieldInCdb);
        }
        return SimReply::Good();
    }
    // The vendor sub-codes FCh and FDh take no data and change nothing.
    if (SimReply::Get24(cdb, 3) != 0 || SimReply::TransferLength(cdb) != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    return SimReply::Good();
}
