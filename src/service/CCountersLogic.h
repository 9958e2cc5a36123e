#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CScanner;

// The counters window's reads and writes of the service data page. Command errors never
// reach the user here: a count that cannot be read shows 0 and a failed set is silent.
class CCountersLogic {
public:
    static constexpr std::int32_t kSpinMaximum = 2147483647;

    explicit CCountersLogic(CScanner& scanner);

    // Reads the service data page once when the window opens (errors discarded).
    void Open();
    // The total count as the box shows it: signed decimal, "0" in boot mode (nothing is
    // sent then) or when the read fails.
    std::string TotalCountText();
    // Reads the page, stores the box's number at the total count's offset when it parses
    // and writes the page back in any case; every other byte goes back as read.
    void SetTotalCount(std::string_view boxText);
    // The same for the second counter (administrator level).
    void SetSecondCounter(std::string_view boxText);

    // A box's text as an unsigned 32-bit decimal number; nothing for an empty text, any
    // character that is not a digit, or a value that does not fit.
    static std::optional<std::uint32_t> ParseUnsigned(std::string_view text);

private:
    void SetField(std::size_t offset, std::string_view boxText);

    CScanner& scanner_;
};
