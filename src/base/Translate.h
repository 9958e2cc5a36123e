#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Every fixed text the tool shows goes through TranslateText, keyed by its English wording.
// Until a translator is installed (the localisation, at start-up) the English text is returned.
using Translator = std::function<std::string(std::string_view english)>;

std::string TranslateText(std::string_view english);

// Marks a fixed text that is translated later, where it is shown (tables of messages,
// texts handed on to a window): the check that every such text has its translations finds
// the texts by this mark and by the calls above.
constexpr const char* Translatable(const char* english) {
    return english;
}

// Installs the translator for the whole process; an empty function restores English.
void SetTranslator(Translator translator);

// Installs the localisation files of the tool (CLocText::DefaultCandidates) for the given
// user language as the process's translator, and reads them at once. Returns why each
// candidate that is there could not be used ("<file>: <why>"), for the start-up notices;
// the texts it would have translated stay English.
std::vector<std::string> InstallLocalisation(std::uint32_t userLanguage);

// A window's texts, its caption first and then those of its direct child controls in
// z-order, each translated; an empty text stays empty. The windows call it when they open.
std::vector<std::string> TranslateWindowTexts(const std::vector<std::string>& texts);
