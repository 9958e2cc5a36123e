#include "device/TraceData.h"

#include <zlib.h>

#include <array>
#include <limits>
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

// deflate cannot shrink data by more than about 1032:1, so a stream that claims more is
// damaged or made up; checking first keeps a bad line from asking for a huge buffer.
constexpr std::size_t kMaxDeflateRatio = 1032;

// The length of the valid UTF-8 sequence at text[i], or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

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
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8 | bytes[i + 2];
        *p++ = kBase64Digits[v >> 18];
        *p++ = kBase64Digits[(v >> 12) & 0x3F];
        *p++ = kBase64Digits[(v >> 6) & 0x3F];
        *p++ = kBase64Digits[v & 0x3F];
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

std::vector<Byte> Deflate(std::span<const Byte> bytes) {
    if (bytes.size() > std::numeric_limits<uInt>::max() / 2) {
        throw std::length_error("the data is too large for a trace line");
    }
    z_stream stream{};
    // Run-length matching only: a page's data is mostly sensor noise over a few levels, where
    // searching for longer repeats costs twice the time for a fifth less size, and the runs
    // of a blank area are still found. Any zlib reader inflates it.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) {
        throw std::bad_alloc();
    }
    std::vector<Byte> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Byte*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        // The bound makes room for everything; only running out of memory gets here.
        throw std::bad_alloc();
    }
    return out;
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
