/*
 * Encodes bytes as padded base64. Each full group of 3 bytes becomes 4 digits, and a trailing
 * group of 1 or 2 bytes is padded with "=".
 */
#include "draw/Base64.h"

std::string Base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // The output length is rounded up to whole 4-character groups: 4 bytes give (4+2)/3*4 = 8
    // characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kDigits[(v >> 18) & 63];
        text += kDigits[(v >> 12) & 63];
        text += kDigits[(v >> 6) & 63];
        text += kDigits[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte, for example 0x4D, gives v = 0x4D0000. Two digits come from it and
        // then "==" follows. Two leftover bytes give three digits and one "=".
        const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += kDigits[(v >> 18) & 63];
        text += kDigits[(v >> 12) & 63];
        text += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}
