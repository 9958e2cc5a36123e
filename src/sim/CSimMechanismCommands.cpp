/*
 * Handles the mechanism commands by checking each command's fields and data length, then reading
 * or changing the engine's live state. Register binds each handler to its opcode, or to its vendor
 * sub-code in cdb byte 2. Paper movement goes through the engine's PaperCondition, HoldSheet and
 * FeedSheet. Status builds the status page from the configured AD channels, sine waves at the live
 * time and the engine's double-feed reading. ReadStatus returns that page directly, and ReadAnalog
 * widens it.
 */
#include "sim/CSimMechanismCommands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

namespace {

using SimReply::Fail;

// Vendor sub-commands carry their sub-code in byte 2. Everything else must be zero: byte 1 and the
// 24-bit field from byte 3.
bool NoParameter(const SimExchange& e) {
    return e.cdb[1] == 0 && SimReply::Get24(e.cdb, 3) == 0;
}

enum ObjectFunction : Byte { kHome = 0, kLoad = 1, kUnload = 2, kPaperOut = 4, kFeed = 5 };

}  // namespace

void CSimMechanismCommands::Register(CSimCommandTable& table) {
    table.Register(0x31, 10, [this](const SimExchange& e) { return ObjectPosition(e); });
    table.Register(0xC2, 6, [this](const SimExchange& e) { return VendorC2(e); });
    table.Register(0xC5, 6, [this](const SimExchange& e) { return VendorC5(e); });
    table.Register(0xE9, 10, [this](const SimExchange& e) { return VendorE9(e); });
    // One handler serves all three motor sub-codes; Motor picks the motor from cdb byte 2.
    for (Byte sub : {Byte{0x50}, Byte{0x5E}, Byte{0x5F}}) {
        table.RegisterVendor(sub, [this](const SimExchange& e) { return Motor(e); });
    }
    table.RegisterVendor(0x53, [this](const SimExchange& e) { return Leds(e); });
    table.RegisterVendor(0x52, [this](const SimExchange& e) { return SensorState(e); });
    table.RegisterVendor(0x55, [this](const SimExchange& e) { return ReadStatus(e); });
    table.RegisterVendor(0x29, [this](const SimExchange& e) { return ReadAnalog(e); });
    table.RegisterVendor(0xC9, [this](const SimExchange& e) { return DfdAdjustMode(e); });
    table.RegisterVendor(0xCC, [this](const SimExchange& e) { return VendorCC(e); });
    table.RegisterVendor(0xD6, [this](const SimExchange& e) { return ImprinterState(e); });
    table.RegisterVendor(0xDB, [this](const SimExchange& e) { return ReadVendorByte(e); });
    table.RegisterVendor(0xDC, [this](const SimExchange& e) { return WriteVendorByte(e); });
}

SimResult CSimMechanismCommands::ObjectPosition(const SimExchange& exchange) {
    const auto& cdb = exchange.cdb;
    // The function is in the low three bits of byte 1. Any other bit or byte that is set, function
    // 3, or a function above 5 is refused. Home (0) is accepted and changes nothing.
    const Byte function = cdb[1] & 0x07;
    bool otherBytes = (cdb[1] & 0xF8) != 0;
    for (std::size_t i = 2; i < cdb.size(); ++i) otherBytes = otherBytes || cdb[i] != 0;
    if (otherBytes || function == 3 || function > 5) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    SimLive& live = engine_.Live();
    const CSimConfig::PaperPath& path = engine_.Config().paperPath;
    switch (function) {
        case kLoad:
            if (auto condition = engine_.PaperCondition(!live.SheetInPath()))
                return Fail(*condition);
            // Picked (or a sheet fed by hand pulled in) and waiting just past the
            // registration sensor; a sheet already further on stays where it is.
            if (!live.SheetInPath() || live.sheetLeadMm < path.registrationMm + 2.0) {
                engine_.HoldSheet(path.registrationMm + 2.0);
            }
            break;
        case kFeed: {
            if (auto condition = engine_.PaperCondition(!live.SheetInPath()))
                return Fail(*condition);
            // Held over the reference plate, centred on it, until it is sent out.
            engine_.HoldSheet(path.plateMm + engine_.Config().imaging.chart.lengthMm / 2.0);
            break;
        }
        case kUnload:
        case kPaperOut:
            // With no sheet in the path, unload and paper-out succeed without checks or movement.
            if (live.SheetInPath()) {
                if (auto condition = engine_.PaperCondition(false)) return Fail(*condition);
                engine_.FeedSheet();
            }
            break;
        default:
            break;
    }
    return SimReply::Good();
}

SimResult CSimMechanismCommands::Motor(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, 3)) return *bad;
    const auto& d = exchange.dataOut;
    // The data is a 16-bit value and a flags byte; only the flags' low two bits may be set.
    if ((d[2] & 0xFC) != 0) return Fail(SimSense::kInvalidFieldInParameterList);
    SimLive& live = engine_.Live();
    // Only 0x50, 0x5E and 0x5F are registered for this handler, so the last branch is 0x5F.
    SimLive::Motor& motor = exchange.cdb[2] == 0x50   ? live.mainMotor
                            : exchange.cdb[2] == 0x5E ? live.pickMotor
                                                      : live.flatbedMotor;
    motor.value = static_cast<std::uint16_t>(SimReply::Get16(d, 0));
    motor.flags = d[2];
    return SimReply::Good();
}

SimResult CSimMechanismCommands::Leds(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, 5)) return *bad;
    const auto& d = exchange.dataOut;
    // Byte 0 may not have bits 3 or 7 set, and byte 2 may hold only bit 0. The five bytes are
    // stored unchanged as the LED pattern.
    if ((d[0] & 0x88) != 0 || (d[2] & 0xFE) != 0)
        return Fail(SimSense::kInvalidFieldInParameterList);
    std::copy_n(d.begin(), 5, engine_.Live().ledPattern.begin());
    return SimReply::Good();
}

SimResult CSimMechanismCommands::SensorState(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, 4)) return *bad;
    std::array<Byte, 4> data{};
    SimReply::Put32(data, 0, engine_.SensorState());
    return SimReply::Data(exchange, data);
}

std::array<Byte, CSimMechanismCommands::kStatusSize> CSimMechanismCommands::Status() const {
    const CSimConfig& config = engine_.Config();
    std::array<Byte, kStatusSize> status = config.adChannels;
    const double t = static_cast<double>(engine_.Live().nowMs);
    // Example: amplitude 10 and a period of 1000 ms add 10 at t = 250 ms. The sum is rounded and
    // kept within 0..255.
    for (const CSimConfig::AdWave& wave : config.adWaves) {
        const auto c = static_cast<std::size_t>(wave.channel);
        const double value =
            status[c] + wave.amplitude * std::sin(2.0 * std::numbers::pi * t / wave.periodMs);
        status[c] = static_cast<Byte>(std::clamp(std::lround(value), 0L, 255L));
    }
    // These bytes are written after the waves, so a wave on channel 2 or 3 has no effect.
    status[2] = static_cast<Byte>(engine_.DfdLightReading());
    status[3] = config.dfdDetectionValue;
    return status;
}

SimResult CSimMechanismCommands::ReadStatus(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, kStatusSize)) return *bad;
    return SimReply::Data(exchange, Status());
}

SimResult CSimMechanismCommands::ReadAnalog(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, kAnalogSize)) return *bad;
    // Every channel as a 16-bit value (the converters' full 12 bits, the byte value shifted),
    // then the ultrasonic double-feed sensor: light value and reading.
    const auto status = Status();
    std::array<Byte, kAnalogSize> data{};
    for (std::size_t c = 0; c < kStatusSize; ++c) {
        // Shifting by 4 puts each byte on a 12-bit scale, so 80h becomes 800h. The 16 channels
        // fill bytes 0..31, and the remaining bytes stay zero apart from the two values below.
        SimReply::Put16(data, 2 * c, std::uint32_t{status[c]} << 4);
    }
    SimReply::Put16(data, 32, engine_.Live().dfdLightValue);
    SimReply::Put16(data, 34, status[2]);
    return SimReply::Data(exchange, data);
}

SimResult CSimMechanismCommands::DfdAdjustMode(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, 1)) return *bad;
    // Only 0 (off) and 1 (on) are accepted.
    if (exchange.dataOut[0] > 1) return Fail(SimSense::kInvalidFieldInParameterList);
    engine_.Live().dfdAdjustMode = exchange.dataOut[0] == 1;
    return SimReply::Good();
}

SimResult CSimMechanismCommands::VendorCC(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, 1)) return *bad;
    // Values with the top bit set are refused; any other byte is stored as it is.
    if ((exchange.dataOut[0] & 0x80) != 0) return Fail(SimSense::kInvalidFieldInParameterList);
    engine_.Live().vendorCC = exchange.dataOut[0];
    return SimReply::Good();
}

SimResult CSimMechanismCommands::ImprinterState(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, kImprinterStateSize)) return *bad;
    // This scanner has no imprinter: byte 2 bit 7 set (absent), byte 3 bit 5 set (not ready).
    std::array<Byte, kImprinterStateSize> data{};
    data[2] = 0x80;
    data[3] = 0x20;
    return SimReply::Data(exchange, data);
}

SimResult CSimMechanismCommands::ReadVendorByte(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireInLength(exchange, 1)) return *bad;
    // Returns the byte last stored by WriteVendorByte, which accepts any value.
    const std::array<Byte, 1> data{engine_.Live().vendorDB};
    return SimReply::Data(exchange, data);
}

SimResult CSimMechanismCommands::WriteVendorByte(const SimExchange& exchange) {
    if (!NoParameter(exchange)) return Fail(SimSense::kInvalidFieldInCdb);
    if (auto bad = SimReply::RequireOutLength(exchange, 1)) return *bad;
    engine_.Live().vendorDB = exchange.dataOut[0];
    return SimReply::Good();
}

SimResult CSimMechanismCommands::VendorC2(const SimExchange& exchange) {
    // Only byte 4 is checked; the command changes nothing.
    if (exchange.cdb[4] != 0) return Fail(SimSense::kInvalidFieldInCdb);
    return SimReply::Good();
}

SimResult CSimMechanismCommands::VendorC5(const SimExchange& exchange) {
    // Byte 4 must be 8. The reply is the stored live vendorC5 bytes.
    if (exchange.cdb[4] != 8) return Fail(SimSense::kInvalidFieldInCdb);
    return SimReply::Data(exchange, engine_.Live().vendorC5);
}

SimResult CSimMechanismCommands::VendorE9(const SimExchange& exchange) {
    if (exchange.cdb[1] != 0 || exchange.cdb[2] != 0 || exchange.cdb[3] != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    // The host's data must arrive in full, but it is then discarded.
    if (auto bad = SimReply::RequireOutComplete(exchange)) return *bad;
    return SimReply::Good();
}
