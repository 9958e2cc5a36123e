#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes of a localisation file while it is read: UTF-16 little-endian, a byte-order mark
// FF FE at the start dropped. Lines end at CR LF, a lone LF or a NUL character; the end of
// the data ends the last line. Lines come back in UTF-8, the encoding of every text of the
// tool, cut at their first CR.
class CLocRaw {
public:
    explicit CLocRaw(std::vector<std::uint8_t> bytes);

    // The next line, or nullopt at the end of the data.
    std::optional<std::string> NextLine();

    // UTF-16 code units to UTF-8; a surrogate without its partner becomes U+FFFD.
    static std::string ToUtf8(const std::u16string& text);

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};
