#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/CSimScanner.h"
#include "sim/SimSense.h"

// Building the answers of command handlers, so that every handler reports lengths and sense
// data the same way.
namespace SimReply {

SimResult Good();
SimResult Fail(SimSenseCondition condition);
// Sends the answer: as many bytes as the host allocated, at most the answer's size. A host
// that asks for less simply gets less, as with INQUIRY.
SimResult Data(const SimExchange& exchange, std::span<const Byte> answer);
// Sends an answer shorter than the requested length and reports the residue (requested minus
// sent) in the information field with the incorrect-length indicator set.
SimResult DataWithResidue(const SimExchange& exchange, std::span<const Byte> answer,
                          std::size_t requested);

// The command block's length field: byte 4 of a 6-byte block, bytes 6..8 of a 10-byte block.
std::uint32_t TransferLength(std::span<const Byte> cdb);
// Big-endian fields of a command block or a page; out-of-range reads give 0 (the dispatcher
// has already checked the block length).
std::uint32_t Get16(std::span<const Byte> bytes, std::size_t offset);
std::uint32_t Get24(std::span<const Byte> bytes, std::size_t offset);
std::uint32_t Get32(std::span<const Byte> bytes, std::size_t offset);
void Put16(std::span<Byte> bytes, std::size_t offset, std::uint32_t value);
void Put32(std::span<Byte> bytes, std::size_t offset, std::uint32_t value);

// Checks for commands whose data length is fixed: a data-in length other than `length` is a bad
// field of the block (24h); a parameter list of another length, or fewer bytes sent than the
// block announces, is a parameter-list length error (1Ah). Empty when the lengths are right.
std::optional<SimResult> RequireInLength(const SimExchange& exchange, std::uint32_t length);
std::optional<SimResult> RequireOutLength(const SimExchange& exchange, std::uint32_t length);
// For variable lengths: the parameter list the block announces must have been sent in full.
std::optional<SimResult> RequireOutComplete(const SimExchange& exchange);

}  // namespace SimReply
