/*
 * Builds the About window's two lines with plain string work.
 */
#include "app/AboutText.h"

namespace AboutText {

std::string ProductLine(std::string_view templateText, std::string_view version) {
    return std::string(templateText) + " " + std::string(version);
}

std::string LegalLine(std::string_view copyright) {
    std::string text(copyright);
    for (std::string_view word : {"Copyright", "CopyRight", "COPYRIGHT"}) {
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
            text.erase(at, word.size());
        }
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace AboutText
