/*
 * Builds the results that command handlers return: a plain success, a failure carrying 14-byte
 * sense data from SimSense::Build, or answer bytes copied into the host's data-in buffer with the
 * count sent. The Require* checks compare the block's transfer-length field with what the command
 * needs and return a ready failure only on mismatch, so a handler can return it as is when it is
 * set. The big-endian Get/Put helpers check bounds: reads past the end give 0 and writes past the
 * end are skipped.
 */
#include "sim/SimReply.h"

#include <algorithm>
#include <cstring>

namespace SimReply {

SimResult Good() {
    return SimResult{};
}

SimResult Fail(SimSenseCondition condition) {
    SimResult result;
    result.good = false;
    result.sense = SimSense::Build(condition);
    return result;
}

SimResult Data(const SimExchange& exchange, std::span<const Byte> answer) {
    SimResult result;
    // The copy is the smaller of answer and host buffer: a 36-byte answer into an 8-byte
    // allocation sends 8, into a 96-byte one sends 36.
    const std::size_t count = std::min(answer.size(), exchange.dataIn.size());
    // With nothing to copy, memcpy is not called, so an empty span's data pointer is never used.
    if (count > 0) {
        std::memcpy(exchange.dataIn.data(), answer.data(), count);
    }
    result.transferred = count;
    return result;
}

SimResult DataWithResidue(const SimExchange& exchange, std::span<const Byte> answer,
                          std::size_t requested) {
    SimResult result = Data(exchange, answer);
    // Example: requested 100, a 60-byte answer into a 100-byte buffer sends 60 and reports a
    // residue of 40 under no-sense with the incorrect-length bit.
    if (result.transferred < requested) {
        result.good = false;
        result.sense = SimSense::Build(SimSense::kNoSense, true,
                                       static_cast<std::uint32_t>(requested - result.transferred));
    }
    return result;
}

std::uint32_t TransferLength(std::span<const Byte> cdb) {
    // Any block that is not 6 bytes long is read as a 10-byte one; a block shorter than 9 bytes
    // then yields 0 through Get24's bounds check.
    if (cdb.size() == 6) {
        return cdb[4];
    }
    return Get24(cdb, 6);
}

std::uint32_t Get16(std::span<const Byte> bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) {
        return 0;
    }
    return (std::uint32_t{bytes[offset]} << 8) | bytes[offset + 1];
}

std::uint32_t Get24(std::span<const Byte> bytes, std::size_t offset) {
    if (offset + 3 > bytes.size()) {
        return 0;
    }
    return (std::uint32_t{bytes[offset]} << 16) | (std::uint32_t{bytes[offset + 1]} << 8) |
           bytes[offset + 2];
}

std::uint32_t Get32(std::span<const Byte> bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) {
        return 0;
    }
    // The four-byte check comes first, so the nested Get24 always finds its three bytes.
    return (std::uint32_t{bytes[offset]} << 24) | Get24(bytes, offset + 1);
}

void Put16(std::span<Byte> bytes, std::size_t offset, std::uint32_t value) {
    // Only the low 16 bits of value are stored; an out-of-range offset writes nothing.
    if (offset + 2 <= bytes.size()) {
        bytes[offset] = static_cast<Byte>(value >> 8);
        bytes[offset + 1] = static_cast<Byte>(value);
    }
}

void Put32(std::span<Byte> bytes, std::size_t offset, std::uint32_t value) {
    if (offset + 4 <= bytes.size()) {
        bytes[offset] = static_cast<Byte>(value >> 24);
        bytes[offset + 1] = static_cast<Byte>(value >> 16);
        bytes[offset + 2] = static_cast<Byte>(value >> 8);
        bytes[offset + 3] = static_cast<Byte>(value);
    }
}

std::optional<SimResult> RequireInLength(const SimExchange& exchange, std::uint32_t length) {
    if (TransferLength(exchange.cdb) != length) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    return std::nullopt;
}

std::optional<SimResult> RequireOutLength(const SimExchange& exchange, std::uint32_t length) {
    if (TransferLength(exchange.cdb) != length) {
        return Fail(SimSense::kParameterListLength);
    }
    // Even with the right announced length, the host must also have sent all of it.
    return RequireOutComplete(exchange);
}

std::optional<SimResult> RequireOutComplete(const SimExchange& exchange) {
    // Fewer bytes than announced fail; extra bytes beyond the announced length are accepted.
    if (exchange.dataOut.size() < TransferLength(exchange.cdb)) {
        return Fail(SimSense::kParameterListLength);
    }
    return std::nullopt;
}

}  // namespace SimReply
