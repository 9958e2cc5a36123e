#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/CMsgBuffer.h"
#include "base/LittleEndian.h"
#include "device/IStiDevice.h"

// The records that carry a command block through a still-image driver's control function, for
// both sides: the transport that builds them and the drivers (USB, simulator) that decode them.
//
// Control code 1 is the pass-through. It comes in two layouts; all numbers little-endian.
//
// Native layout: a 32-byte record passed by address with an input size of 0 and no output
// buffer; the driver reads and writes the caller's buffers through the record's address words
// (see AddressWord.h):
//   0  direction (0 none, 1 in, 2 out)    16  data length
//   4  command block, 10 bytes            20  address word of the data buffer (0 for no data)
//   14 command block length, 16 bits      24  address word of a 68-byte status block
//                                         28  0
//
// 64-bit-system layout: everything travels by copy. Input record:
//   0  direction   4 command block   14 command block length   16  0   20 data length
//   24 outgoing data (data out only)
// It is data length + 24 bytes for data out of more than 4 bytes, otherwise 28. The output
// buffer is the 68-byte status block followed by the incoming data (68 + n bytes, n the data
// length for data in, else 0; at least 72), zero-filled; for n of 512 or more the receive area
// is pre-marked with 62h at its offsets 0, n - 1 and every 256 + 512k below n - 256.
//
// Status block: the first word is 1 when the command completed without error.
//
// Codes 2 and 8001h read one 32-bit value and code 3 writes one. On a 64-bit system the value
// travels in a real 4-byte output (2, 8001h) or input (3) buffer; natively, for 2 and 8001h
// the address of the caller's variable is the input pointer with size 0, and for 3 the value
// itself stands in place of the input pointer, again with size 0.
namespace sti_record {

constexpr std::uint32_t kControlPassThrough = 1;
constexpr std::uint32_t kControlReadOption = 2;
constexpr std::uint32_t kControlWriteOption = 3;
constexpr std::uint32_t kControlStatusWord = 0x8001;

constexpr std::size_t kNativeRecordSize = 32;
constexpr std::size_t kStatusBlockSize = 68;
constexpr std::size_t kSystem64HeaderSize = 24;
constexpr std::size_t kSystem64MinRecordSize = 28;
constexpr std::size_t kSystem64MinOutputSize = 72;
constexpr std::size_t kMaxCdbLength = 10;
constexpr std::size_t kMarkedReceiveMinimum = 512;
constexpr Byte kReceiveMark = 0x62;
constexpr std::uint32_t kStatusGood = 1;

enum class Direction : std::uint32_t { None = 0, In = 1, Out = 2 };
enum class Layout { Native, System64 };

// The layout this process must use: the native record only works where the driver can follow
// 32-bit addresses into the caller's memory, which is a 32-bit process on a 32-bit system.
Layout DetectRecordLayout();

// --- Transport side -------------------------------------------------------------------

// Offsets in the receive area that are pre-marked with 62h for n received bytes.
std::vector<std::size_t> ReceiveMarkOffsets(std::size_t n);

// Runs one pass-through on the device. data holds length bytes (received into for data in,
// sent from for data out; unused for no data). Returns true when the status block reports
// success; false when the command failed or the driver refused the call. The command block
// must be at most 10 bytes.
bool PassThrough(IStiDevice& device, Layout layout, Direction direction, std::span<const Byte> cdb,
                 Byte* data, std::uint32_t length);

// Reads a 32-bit value with code 2 or 8001h; nullopt when the driver refused.
std::optional<std::uint32_t> ReadControlValue(IStiDevice& device, Layout layout,
                                              std::uint32_t code);
// Writes a 32-bit value with code 3.
bool WriteControlValue(IStiDevice& device, Layout layout, std::uint32_t code, std::uint32_t value);

// --- Driver side ----------------------------------------------------------------------

// One pass-through as a driver sees it, whichever layout carried it. For data in, dataIn is
// the whole receive area; the handler fills what it transfers.
struct PassThroughCall {
    Direction direction = Direction::None;
    std::span<const Byte> cdb;
    std::span<Byte> dataIn;
    std::span<const Byte> dataOut;
};
// Carries out the command; true when it completed without error.
using PassThroughHandler = std::function<bool(const PassThroughCall&)>;

// Decodes a code-1 call in either layout (told apart by the input size: 0 is native), runs
// the handler and writes the status block. Returns false, without calling the handler, when
// the record is malformed: unknown direction, a command block longer than 10 bytes, buffers
// too small for the lengths, an address word that does not resolve.
bool ServePassThrough(void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                      std::uint32_t* returned, const PassThroughHandler& handler);
// Answers a code 2 or 8001h read with value, in the layout the call shape shows.
bool ServeControlRead(std::uint32_t value, void* in, std::uint32_t inSize, void* out,
                      std::uint32_t outSize, std::uint32_t* returned);
// The value of a code 3 write; nullopt when the call carries none.
std::optional<std::uint32_t> DecodeControlWrite(void* in, std::uint32_t inSize);

}  // namespace sti_record
