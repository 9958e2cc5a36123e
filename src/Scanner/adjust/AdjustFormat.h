#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

// printf-style text for the adjustments' log lines and messages, whose exact wording the
// service logs are compared against.
namespace adjust {

template <typename... Values>
std::string Format(const char* format, Values... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.pop_back();
    return text;
}

}  // namespace adjust
