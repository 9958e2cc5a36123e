/*
 * Turns the working gains, offsets and LED values into name and value line pairs and back. The
 * kEntries table ties each name to one field through its kind, an index and, for LED values, a
 * pointer to a member of tagLEDSET. Text walks the table in order with Get. Apply splits the text
 * with Lines, takes the lines two at a time, looks each name up in the table and stores the number
 * through Set after ToNumber. Write and Read put that text in a file under a folder or take it
 * from one, and keep no state between calls.
 */
#include "service/CLedValueFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/CInputFile.h"
#include "platform/CAtomicFileWriter.h"

namespace {

// Where a name's value goes: a working gain or offset byte, or an LED value of a side.
struct Entry {
    // Compared with a file line byte for byte, so case, inner spaces and trailing blanks must
    // match exactly.
    const char* name;
    enum Kind { kGain, kOffset, kLed } kind;
    int index;  // the gain or offset byte; the side for an LED value
    // Null for gains and offsets; Get and Set follow it only when kind is kLed.
    std::uint16_t tagLEDSET::*led;
};

// The written order of the file. Apply searches the table from the top for each pair, so every
// name here must stay unique.
constexpr Entry kEntries[] = {
    {"Gain Front and Red", Entry::kGain, 0, nullptr},
    {"Offset Front and Red", Entry::kOffset, 0, nullptr},
    {"Gain Back and Blue", Entry::kGain, 1, nullptr},
    {"Offset Back and Blue", Entry::kOffset, 1, nullptr},
    {"Gain Green", Entry::kGain, 2, nullptr},
    {"Offset Green", Entry::kOffset, 2, nullptr},
    {"LED Front Red", Entry::kLed, tagSETTING::kFront, &tagLEDSET::Red},
    {"LED Front Green", Entry::kLed, tagSETTING::kFront, &tagLEDSET::Green},
    {"LED Front Blue", Entry::kLed, tagSETTING::kFront, &tagLEDSET::Blue},
    {"LED Back Red", Entry::kLed, tagSETTING::kBack, &tagLEDSET::Red},
    {"LED Back Green", Entry::kLed, tagSETTING::kBack, &tagLEDSET::Green},
    {"LED Back Blue", Entry::kLed, tagSETTING::kBack, &tagLEDSET::Blue},
    {"LED Front Opposite Red", Entry::kLed, tagSETTING::kFront, &tagLEDSET::OppositeRed},
    {"LED Front Opposite Green", Entry::kLed, tagSETTING::kFront, &tagLEDSET::OppositeGreen},
    {"LED Front Opposite Blue", Entry::kLed, tagSETTING::kFront, &tagLEDSET::OppositeBlue},
    {"LED Back Opposite Red", Entry::kLed, tagSETTING::kBack, &tagLEDSET::OppositeRed},
    {"LED Back Opposite Green", Entry::kLed, tagSETTING::kBack, &tagLEDSET::OppositeGreen},
    {"LED Back Opposite Blue", Entry::kLed, tagSETTING::kBack, &tagLEDSET::OppositeBlue},
};

// Widens the field to unsigned. The final return is reached only by a kind outside the enum.
unsigned Get(const Entry& e, const CDunlinsValues& values) {
    switch (e.kind) {
        case Entry::kGain:
            return values.gains[e.index];
        case Entry::kOffset:
            return values.offsets[e.index];
        case Entry::kLed:
            return values.leds[e.index].*e.led;
    }
    return 0;
}

void Set(const Entry& e, long value, CDunlinsValues& values) {
    // Two's complement low bits, as a negative number stored into the narrow field would give.
    const auto bits = static_cast<std::uint32_t>(value);
    // For example, -1 gives 0xFFFFFFFF and stores 255 in a gain or 65535 in an LED value, and 300
    // stores 44 in an offset.
    switch (e.kind) {
        case Entry::kGain:
            values.gains[e.index] = static_cast<std::uint8_t>(bits);
            break;
        case Entry::kOffset:
            values.offsets[e.index] = static_cast<std::uint8_t>(bits);
            break;
        case Entry::kLed:
            values.leds[e.index].*e.led = static_cast<std::uint16_t>(bits);
            break;
    }
}

// The views point into text, so the caller's text must outlive the result. One CR is stripped
// before each LF. A final LF adds no empty line, because the loop stops on the empty rest:
// "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string CLedValueFile::Text(const CDunlinsValues& values) {
    std::string text;
    for (const Entry& e : kEntries) {
        text += e.name;
        text += '\n';
        text += std::to_string(Get(e, values));
        text += '\n';
    }
    return text;
}

// Accumulates in long long and clamps to the int32 range. "  -12x" gives -12, "abc" gives 0, and
// "99999999999" gives 2147483647.
long CLedValueFile::ToNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is kMax + 1 rather than kMax, so that "-2147483648" negates to exactly kMin
        // instead of stopping one short.
        if (value > kMax + 1) {
            value = kMax + 1;  // stays beyond either limit however many digits follow
        }
    }
    value = negative ? -value : value;
    return static_cast<long>(std::clamp(value, kMin, kMax));
}

void CLedValueFile::Apply(std::string_view text, CDunlinsValues& values) {
    const std::vector<std::string_view> lines = Lines(text);
    // Pairs are taken by position: a line that is inserted or missing shifts every later pair, and
    // their names then match nothing. An odd last line is ignored. A name given twice keeps the
    // later value.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        for (const Entry& e : kEntries) {
            if (lines[i] == e.name) {
                Set(e, ToNumber(lines[i + 1]), values);
                break;
            }
        }
    }
}

std::optional<std::string> CLedValueFile::Write(const std::filesystem::path& folder,
                                                const CDunlinsValues& values) {
    const std::string text = Text(values);
    CAtomicFileWriter writer(folder / kFileName, CAtomicFileWriter::Links::Refuse);
    // The steps run in order and stop at the first failure, so Commit is reached only after the
    // whole text was written.
    if (!writer.IsOpen() || !writer.Write(text.data(), text.size()) || !writer.Commit()) {
        return writer.Error();
    }
    return std::nullopt;
}

bool CLedValueFile::Read(const std::filesystem::path& folder, CDunlinsValues& values) {
    const std::filesystem::path path = folder / kFileName;
    // $TMPDIR may be a folder others write to: values another user left under the name are
    // not this user's adjustment.
    const CInputFile::Result file = CInputFile::Read(path, kSizeLimit, CInputFile::Links::OwnOnly);
    if (!file.Ok()) {
        return false;
    }
    // A readable file in which no name matches still answers true and leaves values as they were.
    Apply(file.contents, values);
    return true;
}
