/*
 * Turns the raw bytes of a UTF-16 little-endian file into UTF-8 lines, one per NextLine call. The
 * constructor skips a leading byte-order mark by starting position_ at 2. NextLine then reads two
 * bytes per code unit from position_ onward, stops at a line end, and hands the gathered units to
 * ToUtf8. position_ only moves forward, so each call continues where the last one stopped.
 */
#include "base/CLocRaw.h"

CLocRaw::CLocRaw(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    // With fewer than two bytes or any other start, position_ stays 0 and the first two bytes are
    // read as text.
    if (bytes_.size() >= 2 && bytes_[0] == 0xFF && bytes_[1] == 0xFE) {
        position_ = 2;
    }
}

std::optional<std::string> CLocRaw::NextLine() {
    // A last odd byte is half a character: it belongs to no line.
    if (position_ + 1 >= bytes_.size()) {
        return std::nullopt;
    }
    std::u16string line;
    while (position_ + 1 < bytes_.size()) {
        const char16_t unit =
            static_cast<char16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
        position_ += 2;
        if (unit == u'\n' || unit == u'\0') {
            break;
        }
        // CR followed by LF is a single line end, and both units are consumed so the LF does not
        // start an empty line.
        if (unit == u'\r' && position_ + 1 < bytes_.size() && bytes_[position_] == '\n' &&
            bytes_[position_ + 1] == 0) {
            position_ += 2;
            break;
        }
        line += unit;
    }
    std::string text = ToUtf8(line);
    // A CR not followed by LF stays in the unit string; cutting here drops it and the rest of the
    // line.
    if (const std::size_t cr = text.find('\r'); cr != std::string::npos) {
        text.resize(cr);
    }
    return text;
}

std::string CLocRaw::ToUtf8(const std::u16string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
            // is written below as four bytes.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return result;
}
