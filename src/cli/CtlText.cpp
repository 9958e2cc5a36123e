/*
 * Printable copies a text byte by byte. ASCII is copied or escaped at once, and a longer UTF-8
 * sequence is copied whole unless it is a C1 control. Any byte that starts no valid sequence
 * becomes \xHH. Escaped formats one such code.
 */
#include "cli/CtlText.h"

#include <cstdio>

#include "base/Utf8Sequence.h"

namespace ctl {

namespace {

std::string Escaped(const char* format, unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if (c == '\n') {
                result += "\\n";
            } else if (c == '\r') {
                result += "\\r";
            } else if (c == '\t') {
                result += "\\t";
            } else if (c < 0x20 || c == 0x7F) {
                result += Escaped("\\x%02X", c);
            } else {
                result += static_cast<char>(c);
            }
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            result += Escaped("\\x%02X", c);
            ++at;
            continue;
        }
        // U+0080..U+009F: the C1 controls, two bytes C2 80..C2 9F.
        const auto second = static_cast<unsigned char>(text[at + 1]);
        if (c == 0xC2 && second <= 0x9F) {
            result += Escaped("\\u%04X", second);
        } else {
            result.append(text.substr(at, length));
        }
        at += length;
    }
    return result;
}

}  // namespace ctl
