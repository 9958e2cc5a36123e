/*
 * Validates one UTF-8 sequence at a position by decoding it fully. It rejects the wrong lead or
 * continuation bytes, cut-off sequences, overlong forms, surrogates and values past U+10FFFF.
 */
#include "base/Utf8Sequence.h"

// Precondition: at < text.size(), because text[at] is read before any bounds check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    // Leads C0 and C1 are left out because they can only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off at the end of the text
    // gives 0 rather than reading past it.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        // Example: C3 A9 starts with value 0x03; the next byte gives (0x03 << 6) | 0x29 = 0xE9,
        // which is at least 0x80, so the length is 2.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Example: E0 80 80 decodes to 0, below the minimum of 0x800 for three bytes, so it is
    // rejected as overlong.
    return value < minimum || value > 0x10FFFF || surrogate ? 0 : length;
}
