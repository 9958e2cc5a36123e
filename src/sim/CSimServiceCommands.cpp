/*
 * Serves the scanner's stored service values through the command table. Register binds each
 * handler to a read, send or vendor opcode. Each handler checks the CDB fields, then the transfer
 * length against the value's fixed size, and only then copies between the exchange and the
 * engine's state. Because every check comes before any write, a rejected command changes nothing.
 * Writes to CSimState call MarkDirty, while the double-feed light value goes to the engine's live
 * values without it.
 */
#include "sim/CSimServiceCommands.h"

#include <algorithm>
#include <vector>

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

namespace {

using SimReply::Fail;

// The parameter bytes 3..5 of a vendor block; only the generic form uses them.
bool CarriesNoParameter(const SimExchange& e) {
    // Accepts a block only if byte 1 is zero and the three parameter bytes from offset 3 read as
    // zero; byte 2 is not checked.
    return e.cdb[1] == 0 && SimReply::Get24(e.cdb, 3) == 0;
}

// Reinterprets the 16-bit field as two's complement, so 0xFFFE reads as -2.
std::int16_t Signed16(std::span<const Byte> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(SimReply::Get16(bytes, offset));
}

// The reverse of Signed16: -2 goes out as 0xFFFE.
void PutSigned16(std::span<Byte> bytes, std::size_t offset, std::int16_t value) {
    SimReply::Put16(bytes, offset, static_cast<std::uint16_t>(value));
}

}  // namespace

// The service page code is registered twice, once for reads and once for sends. The lambdas
// capture this, so the table must not call them after this object is gone.
void CSimServiceCommands::Register(CSimCommandTable& table) {
    table.RegisterRead(kServicePage, [this](const SimExchange& e) { return ReadServicePage(e); });
    table.RegisterSend(kServicePage, [this](const SimExchange& e) { return WriteServicePage(e); });
    table.RegisterVendor(0x43, [this](const SimExchange& e) { return ReadScaleRate(e); });
    table.RegisterVendor(0x44, [this](const SimExchange& e) { return WriteScaleRate(e); });
    table.RegisterVendor(0x47, [this](const SimExchange& e) { return ReadRegistration(e); });
    table.RegisterVendor(0x48, [this](const SimExchange& e) { return WriteRegistration(e); });
    table.RegisterVendor(0x4D, [this](const SimExchange& e) { return ReadFeedReference(e); });
    table.RegisterVendor(0x4E, [this](const SimExchange& e) { return WriteFeedReference(e); });
    table.RegisterVendor(0x4F, [this](const SimExchange& e) { return ReadFeedSensor(e); });
    table.RegisterVendor(0x20, [this](const SimExchange& e) { return ReadDfdPage(e); });
    table.RegisterVendor(0x21, [this](const SimExchange& e) { return WriteDfdPage(e); });
    table.RegisterVendor(0x80, [this](const SimExchange& e) { return GenericVendor(e); });
}

SimResult CSimServiceCommands::ReadServicePage(const SimExchange& exchange) {
    // Bytes 4..5 select the page: 0 is the service data and 1 the service user data. Anything
    // above 1 is rejected, as are nonzero bytes 1 and 3.
    const std::uint32_t qualifier = SimReply::Get16(exchange.cdb, 4);
    if (exchange.cdb[1] != 0 || exchange.cdb[3] != 0 || qualifier > 1) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    // A result set by the length check is passed back unchanged instead of data.
    if (auto bad = SimReply::RequireInLength(exchange, CSimState::kServicePageSize)) {
        return *bad;
    }
    const CSimState& state = engine_.State();
    return SimReply::Data(exchange, qualifier == 0 ? std::span<const Byte>(state.serviceData)
                                                   : std::span<const Byte>(state.serviceUserData));
}

SimResult CSimServiceCommands::WriteServicePage(const SimExchange& exchange) {
    const std::uint32_t qualifier = SimReply::Get16(exchange.cdb, 4);
    if (exchange.cdb[1] != 0 || exchange.cdb[3] != 0 || qualifier > 1) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutLength(exchange, CSimState::kServicePageSize)) {
        return *bad;
    }
    CSimState& state = engine_.State();
    auto& page = qualifier == 0 ? state.serviceData : state.serviceUserData;
    // Copies exactly the 128 bytes of the page from the sent data, relying on the length check
    // above having passed.
    std::copy_n(exchange.dataOut.begin(), page.size(), page.begin());
    engine_.MarkDirty();
    return SimReply::Good();
}

SimResult CSimServiceCommands::ReadScaleRate(const SimExchange& exchange) {
    if (!CarriesNoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, 2)) return *bad;
    std::array<Byte, 2> data{};
    // The 16-bit rate fills the two-byte reply.
    SimReply::Put16(data, 0, engine_.State().scaleRate);
    return SimReply::Data(exchange, data);
}

SimResult CSimServiceCommands::WriteScaleRate(const SimExchange& exchange) {
    if (!CarriesNoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, 2)) return *bad;
    // Keeps only the 16 bits the state field can hold.
    engine_.State().scaleRate = static_cast<std::uint16_t>(SimReply::Get16(exchange.dataOut, 0));
    engine_.MarkDirty();
    return SimReply::Good();
}

SimResult CSimServiceCommands::ReadRegistration(const SimExchange& exchange) {
    // The qualifier and length are read before bytes 1 and 3 are checked. The pair then picks one
    // of four layouts.
    const std::uint32_t qualifier = SimReply::Get16(exchange.cdb, 4);
    const std::uint32_t length = SimReply::TransferLength(exchange.cdb);
    if (exchange.cdb[1] != 0 || exchange.cdb[3] != 0) return Fail(SimSense::kInvalidFieldInCdb);
    const CSimState& state = engine_.State();
    const auto& centre = state.registration[CSimState::kCentre];
    // Zero-filled, so bytes no layout writes read as zero: bytes 0..1 of the 4-byte form, and
    // bytes 12..31 and 34..35 of the 36-byte form.
    std::vector<Byte> data(length, 0);
    // Qualifier 0 with length 4 reports only the centre "on" value, at bytes 2..3.
    if (qualifier == 0 && length == 4) {
        PutSigned16(data, 2, centre.onNegated);
    } else if (qualifier == 0 && length == 6) {
        PutSigned16(data, 0, centre.off);
        PutSigned16(data, 2, centre.onNegated);
        PutSigned16(data, 4, state.fbOffset);
    } else if (qualifier == kThreePositionQualifier && length == 36) {
        // Wire order is centre, left, right, four bytes each. These enum values are 0, 1 and 2, so
        // order[i] equals i.
        const int order[] = {CSimState::kCentre, CSimState::kLeft, CSimState::kRight};
        for (int i = 0; i < 3; ++i) {
            PutSigned16(data, 4 * i, state.registration[order[i]].off);
            PutSigned16(data, 4 * i + 2, state.registration[order[i]].onNegated);
        }
        PutSigned16(data, 32, state.fbOffset);
    } else if (qualifier == kImprinterQualifier && length == 4) {
        PutSigned16(data, 0, state.imprinterTrailing);
        PutSigned16(data, 2, state.imprinterLeading);
    } else {
        // Both an unknown qualifier and a length that fits no layout report an invalid CDB field
        // here. The write handler tells these two cases apart.
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    return SimReply::Data(exchange, data);
}

SimResult CSimServiceCommands::WriteRegistration(const SimExchange& exchange) {
    const std::uint32_t qualifier = SimReply::Get16(exchange.cdb, 4);
    const std::uint32_t length = SimReply::TransferLength(exchange.cdb);
    // An unknown qualifier fails as an invalid CDB field. A known qualifier with a length that
    // fits none of its layouts fails as a parameter list length error.
    if (exchange.cdb[1] != 0 || exchange.cdb[3] != 0 ||
        (qualifier != 0 && qualifier != kThreePositionQualifier &&
         qualifier != kImprinterQualifier)) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    const bool lengthFits = (qualifier == 0 && (length == 4 || length == 6)) ||
                            (qualifier == kThreePositionQualifier && length == 36) ||
                            (qualifier == kImprinterQualifier && length == 4);
    if (!lengthFits) return Fail(SimSense::kParameterListLength);
    // The sent data is checked only once its length is known to match a layout.
    if (auto bad = SimReply::RequireOutComplete(exchange)) return *bad;

    CSimState& state = engine_.State();
    const auto& d = exchange.dataOut;
    auto& centre = state.registration[CSimState::kCentre];
    // lengthFits has already limited the cases: qualifier 0 without length 4 must be the 6-byte
    // form, and the final branch is the imprinter one.
    if (qualifier == 0 && length == 4) {
        // The 4-byte form leaves the centre "off" value and fbOffset unchanged.
        centre.onNegated = Signed16(d, 2);
    } else if (qualifier == 0) {
        centre.off = Signed16(d, 0);
        centre.onNegated = Signed16(d, 2);
        state.fbOffset = Signed16(d, 4);
    } else if (qualifier == kThreePositionQualifier) {
        const int order[] = {CSimState::kCentre, CSimState::kLeft, CSimState::kRight};
        for (int i = 0; i < 3; ++i) {
            state.registration[order[i]].off = Signed16(d, 4 * i);
            state.registration[order[i]].onNegated = Signed16(d, 4 * i + 2);
        }
        state.fbOffset = Signed16(d, 32);
    } else {
        state.imprinterTrailing = Signed16(d, 0);
        state.imprinterLeading = Signed16(d, 2);
    }
    engine_.MarkDirty();
    return SimReply::Good();
}

SimResult CSimServiceCommands::ReadFeedReference(const SimExchange& exchange) {
    if (!CarriesNoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, 2)) return *bad;
    std::array<Byte, 2> data{};
    SimReply::Put16(data, 0, engine_.State().feedSensorReference);
    return SimReply::Data(exchange, data);
}

SimResult CSimServiceCommands::WriteFeedReference(const SimExchange& exchange) {
    if (!CarriesNoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, 2)) return *bad;
    engine_.State().feedSensorReference =
        static_cast<std::uint16_t>(SimReply::Get16(exchange.dataOut, 0));
    engine_.MarkDirty();
    return SimReply::Good();
}

// Nothing stored is read here. The reply is the configured paper or empty reading, chosen by
// whether the live tray holds paper. CSimState starts its feed reference at the midpoint of these
// two readings.
SimResult CSimServiceCommands::ReadFeedSensor(const SimExchange& exchange) {
    if (!CarriesNoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, 2)) return *bad;
    const CSimConfig& config = engine_.Config();
    std::array<Byte, 2> data{};
    SimReply::Put16(data, 0,
                    engine_.Live().paperOnTray ? config.feedSensorPaper : config.feedSensorEmpty);
    return SimReply::Data(exchange, data);
}

SimResult CSimServiceCommands::ReadDfdPage(const SimExchange& exchange) {
    if (!CarriesNoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, CSimState::kDfdPageSize)) return *bad;
    // Replies with the whole 64-byte double-feed page.
    return SimReply::Data(exchange, engine_.State().dfdPage);
}

SimResult CSimServiceCommands::WriteDfdPage(const SimExchange& exchange) {
    if (!CarriesNoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, CSimState::kDfdPageSize)) return *bad;
    auto& page = engine_.State().dfdPage;
    // Copies exactly 64 bytes, relying on the length check above having passed.
    std::copy_n(exchange.dataOut.begin(), page.size(), page.begin());
    engine_.MarkDirty();
    return SimReply::Good();
}

SimResult CSimServiceCommands::GenericVendor(const SimExchange& exchange) {
    // The generic form carries its function in the parameter; the scanner knows one.
    if (exchange.cdb[1] != 0 || SimReply::Get24(exchange.cdb, 3) != kDfdLightParameter) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutLength(exchange, 1)) return *bad;
    // Only the first sent byte is used. It goes to live values without MarkDirty, so it is not
    // part of CSimState.
    engine_.Live().dfdLightValue = exchange.dataOut[0];
    return SimReply::Good();
}
