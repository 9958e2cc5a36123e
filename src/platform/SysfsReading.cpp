/*
 * Reads sysfs attribute files as short printable text and tells SCSI generic node names apart; the
 * two functions stand alone and share only the read limit above.
 */
#include "platform/SysfsReading.h"

#include <algorithm>
#include <fstream>

namespace {

// No attribute the tool reads is longer; a longer one is cut rather than read whole.
constexpr std::size_t kSysfsAttributeLimit = 256;

}  // namespace

std::string SysfsAttribute(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text(kSysfsAttributeLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A missing or unreadable file leaves the stream failed with gcount 0, so the text is empty
    // from here on.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // With no newline, find gives npos and substr(0, npos) keeps the whole text.
    text = text.substr(0, text.find('\n'));
    const auto end = text.find_last_not_of(" \t\r");
    // An attribute of only blanks, such as "   ", finds no end and becomes empty.
    text = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return text;
}

bool IsScsiGenericName(std::string_view name) {
    return name.size() > 2 && name.substr(0, 2) == "sg" &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}
