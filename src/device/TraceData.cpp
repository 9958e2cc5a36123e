#include "device/TraceData.h"

#include "base/Utf8Sequence.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace trace_data {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr std::array<signed char, 256> Base64Values() {
    std::array<signed char, 256> values{};
    for (auto& v : values) v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kBase64Digits[i])] = static_cast<signed char>(i);
    return values;
}
constexpr auto kBase64Values = Base64Values();

// The two digits of every 12 bits, so that a group of three bytes takes two look-ups.
constexpr std::array<char, 2 * 4096> Base64Pairs() {
    std::array<char, 2 * 4096> pairs{};
    for (int i = 0; i < 4096; ++i) {
        pairs[2 * i] = kBase64Digits[i >> 6];
        pairs[2 * i + 1] = kBase64Digits[i & 0x3F];
    }
    return pairs;
}
constexpr auto kBase64Pairs = Base64Pairs();

// A trace is written at a scanner's pace, where zstd's level 1 is several times faster than
// zlib on noisy pages and still takes about a third off; the negative "fast" levels give up
// the entropy stage and with it most of the saving.
constexpr int kZstdLevel = 1;
// A zstd block of up to 128 KiB can be written in four bytes (a run of one byte), so a frame
// that claims more than this much per byte is damaged or made up; checking first keeps a bad
// line from asking for a huge buffer.
constexpr std::size_t kMaxZstdRatio = 32768;

// Contexts hold the compressor's tables; making one per data phase would cost more than
// compressing a small one. Each thread keeps its own.
struct ZstdContexts {
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> compress{nullptr, ZSTD_freeCCtx};
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> decompress{nullptr, ZSTD_freeDCtx};
    std::unique_ptr<Byte[]> frame;
    std::size_t frameRoom = 0;
};
thread_local ZstdContexts zstdContexts;

// deflate cannot shrink data by more than about 1032:1, so a stream that claims more is
// damaged or made up; checking first keeps a bad line from asking for a huge buffer.
constexpr std::size_t kMaxDeflateRatio = 1032;

}  // namespace

void AppendHex(std::string& out, std::span<const Byte> bytes) {
    const std::size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* p = out.data() + start;
    for (const Byte b : bytes) {
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 0x0F];
    }
}

std::string Hex(std::span<const Byte> bytes) {
    std::string out;
    AppendHex(out, bytes);
    return out;
}

std::optional<std::vector<Byte>> ParseHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<Byte> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<Byte>(high << 4 | low);
    }
    return bytes;
}

void AppendBase64(std::string& out, std::span<const Byte> bytes) {
    const std::size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* p = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, p += 4) {
        const unsigned v = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8 | bytes[i + 2];
        std::memcpy(p, &kBase64Pairs[2 * (v >> 12)], 2);
        std::memcpy(p + 2, &kBase64Pairs[2 * (v & 0xFFF)], 2);
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const unsigned v =
            unsigned{bytes[i]} << 16 | (rest == 2 ? unsigned{bytes[i + 1]} << 8 : 0u);
        *p++ = kBase64Digits[v >> 18];
        *p++ = kBase64Digits[(v >> 12) & 0x3F];
        *p++ = rest == 2 ? kBase64Digits[(v >> 6) & 0x3F] : '=';
        *p++ = '=';
    }
}

std::optional<std::vector<Byte>> ParseBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::vector<Byte> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int digit = 0;
            if (c == '=') {
                // Padding only closes the last group.
                if (!last || k < 4 - padding) return std::nullopt;
            } else {
                digit = kBase64Values[static_cast<unsigned char>(c)];
                if (digit < 0) return std::nullopt;
            }
            v = v << 6 | static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<Byte>(v >> 16));
        if (!last || padding < 2) bytes.push_back(static_cast<Byte>(v >> 8));
        if (!last || padding < 1) bytes.push_back(static_cast<Byte>(v));
    }
    return bytes;
}

std::span<const Byte> Compress(std::span<const Byte> bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the data is too large for a trace line");
    }
    ZstdContexts& contexts = zstdContexts;
    if (!contexts.compress) {
        contexts.compress.reset(ZSTD_createCCtx());
        if (!contexts.compress) throw std::bad_alloc();
    }
    // Not a vector: growing one would clear the bytes the compressor overwrites anyway.
    const std::size_t bound = ZSTD_compressBound(bytes.size());
    if (contexts.frameRoom < bound) {
        contexts.frame.reset();
        contexts.frame.reset(new Byte[bound]);
        contexts.frameRoom = bound;
    }
    const std::size_t size = ZSTD_compressCCtx(contexts.compress.get(), contexts.frame.get(), bound,
                                               bytes.data(), bytes.size(), kZstdLevel);
    if (ZSTD_isError(size)) {
        // The bound makes room for everything; only running out of memory gets here.
        throw std::bad_alloc();
    }
    return {contexts.frame.get(), size};
}

std::span<const Byte> Store(std::span<const Byte> bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the data is too large for a trace line");
    }
    // A frame header of one segment that says its size in four bytes, then raw blocks of at
    // most 128 KiB (the format's limit), each behind its three-byte header; no checksum.
    constexpr std::size_t kBlock = 128 * 1024;
    constexpr std::size_t kHeader = 4 + 1 + 4;
    const std::size_t blocks = std::max<std::size_t>(1, (bytes.size() + kBlock - 1) / kBlock);
    const std::size_t frameSize = kHeader + 3 * blocks + bytes.size();
    ZstdContexts& contexts = zstdContexts;
    if (contexts.frameRoom < frameSize) {
        contexts.frame.reset();
        contexts.frame.reset(new Byte[frameSize]);
        contexts.frameRoom = frameSize;
    }
    Byte* out = contexts.frame.get();
    const auto put = [&out](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            *out++ = static_cast<Byte>(value >> (8 * i));
        }
    };
    put(ZSTD_MAGICNUMBER, 4);
    put(0xA0, 1);  // content size in 4 bytes, single segment, no checksum, no dictionary
    put(static_cast<std::uint32_t>(bytes.size()), 4);
    std::size_t at = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t size = std::min(kBlock, bytes.size() - at);
        const bool last = b + 1 == blocks;
        // Bit 0: last block; bits 1-2: type 0, raw; the size above them.
        put(static_cast<std::uint32_t>(size << 3 | (last ? 1 : 0)), 3);
        if (size > 0) {
            std::memcpy(out, bytes.data() + at, size);
        }
        out += size;
        at += size;
    }
    return {contexts.frame.get(), frameSize};
}

std::optional<std::vector<Byte>> Decompress(std::span<const Byte> frame, std::size_t size) {
    if (size / kMaxZstdRatio > frame.size() + 1) {
        return std::nullopt;
    }
    // Exactly one frame, whole, that says (if it says) the size the line says.
    if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size()) {
        return std::nullopt;
    }
    const unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR ||
        (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != size)) {
        return std::nullopt;
    }
    auto& context = zstdContexts.decompress;
    if (!context) {
        context.reset(ZSTD_createDCtx());
        if (!context) throw std::bad_alloc();
    }
    // One extra byte of room tells a frame holding more than said from one holding exactly
    // that much.
    std::vector<Byte> bytes(size + 1);
    const std::size_t produced =
        ZSTD_decompressDCtx(context.get(), bytes.data(), bytes.size(), frame.data(), frame.size());
    if (ZSTD_isError(produced) || produced != size) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

std::optional<std::vector<Byte>> Inflate(std::span<const Byte> stream, std::size_t size) {
    if (size > std::numeric_limits<uLong>::max() || size / kMaxDeflateRatio > stream.size() + 1) {
        return std::nullopt;
    }
    std::vector<Byte> bytes(size);
    // One extra byte of room tells a stream holding more than said from one holding exactly
    // that much.
    bytes.push_back(0);
    uLongf produced = static_cast<uLongf>(bytes.size());
    uLong consumed = static_cast<uLong>(stream.size());
    if (uncompress2(bytes.data(), &produced, stream.data(), &consumed) != Z_OK ||
        produced != size || consumed != stream.size()) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            static constexpr char kShort[] = "btn\0fr";
            if (c >= '\b' && c <= '\r' && c != '\v') {
                out += '\\';
                out += kShort[c - '\b'];
            } else {
                out += "\\u00";
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0x0F];
            }
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

}  // namespace trace_data
