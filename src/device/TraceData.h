#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/CMsgBuffer.h"

// The byte encodings a trace line uses. The Append forms write onto the end of a line being
// built, so that a large data phase is not copied once more on its way into the line.
namespace trace_data {

// Uppercase hex, no spaces.
void AppendHex(std::string& out, std::span<const Byte> bytes);
std::string Hex(std::span<const Byte> bytes);
// Upper- or lowercase hex of whole bytes; nullopt for anything else.
std::optional<std::vector<Byte>> ParseHex(std::string_view text);

// Standard base64 with padding.
void AppendBase64(std::string& out, std::span<const Byte> bytes);
std::optional<std::vector<Byte>> ParseBase64(std::string_view text);

// A zstd frame of the bytes, made for speed over size: a trace is written while a scan goes
// on, and a page's data is mostly sensor noise, where zstd's fast entropy stage keeps up
// with the scanner and zlib does not. Data over 4 GiB is not a data phase (the transports'
// lengths are 32 bits).
// The frame is in a buffer of the calling thread, valid until its next call: a scan's data
// phases are alike in size, and a fresh large buffer for each costs the kernel's page
// clearing more than compressing into one that is there.
std::span<const Byte> Compress(std::span<const Byte> bytes);
// The same bytes as a zstd frame of stored (raw) blocks: any zstd reader takes it, and making
// it costs a copy, not a search for repeats. For when the processor has no time to spare.
// The same buffer as Compress.
std::span<const Byte> Store(std::span<const Byte> bytes);
// The bytes of one zstd frame that must hold exactly `size` bytes; nullopt when it does not
// (damaged, cut, more than one frame, or longer or shorter than said).
std::optional<std::vector<Byte>> Decompress(std::span<const Byte> frame, std::size_t size);
// The same for a zlib stream, which traces written before zstd hold.
std::optional<std::vector<Byte>> Inflate(std::span<const Byte> stream, std::size_t size);

// A JSON string literal (quotes included) of UTF-8 text; a byte that is not part of valid
// UTF-8 becomes U+FFFD so that the line stays readable JSON.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace trace_data
