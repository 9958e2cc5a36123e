#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

// printf-style text for the adjustments' log lines and messages, whose exact wording the
// service logs are compared against.
namespace adjust {

// Every format is a literal of this code (never a translated or outside text); the template
// only hides that from the compiler's format check, which is silenced here for that reason.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Values>
std::string Format(const char* format, Values... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.pop_back();
    return text;
}
#pragma GCC diagnostic pop

}  // namespace adjust
