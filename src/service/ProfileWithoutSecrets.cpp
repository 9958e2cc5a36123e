#include "service/ProfileWithoutSecrets.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

std::string LowerKeyName(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool NamesASecret(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kWords = {"key", "password", "passwd",
                                                               "secret", "token"};
    const std::string lower = LowerKeyName(name);
    return std::any_of(kWords.begin(), kWords.end(), [&lower](std::string_view word) {
        return lower.find(word) != std::string::npos;
    });
}

// One line without its line end: "name = value" of a secret becomes "name = (removed)".
std::string Redacted(std::string_view line) {
    std::size_t start = 0;
    // A commented-out entry may still hold a real key.
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t' ||
                                   line[start] == ';' || line[start] == '#')) {
        ++start;
    }
    if (start < line.size() && line[start] == '[') {
        return std::string(line);
    }
    const std::size_t equals = line.find('=', start);
    // A line without "=" is a name with an empty value: nothing to hide.
    if (equals == std::string_view::npos || !NamesASecret(line.substr(start, equals - start))) {
        return std::string(line);
    }
    // The blanks after "=" stay, so the line keeps its look.
    std::size_t value = equals + 1;
    while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) {
        ++value;
    }
    return std::string(line.substr(0, value)) + "(removed)";
}

}  // namespace

std::string ProfileWithoutSecrets(std::string_view iniText) {
    std::string result;
    result.reserve(iniText.size());
    std::size_t position = 0;
    while (position < iniText.size()) {
        std::size_t end = iniText.find('\n', position);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) {
            end = iniText.size();
        }
        std::string_view line = iniText.substr(position, end - position);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) {
            line.remove_suffix(1);
        }
        result += Redacted(line);
        if (cr) {
            result += '\r';
        }
        if (!lastLine) {
            result += '\n';
        }
        position = end + 1;
    }
    return result;
}
