#pragma once

#include <functional>
#include <string>
#include <string_view>

// Every fixed text the tool shows goes through TranslateText, keyed by its English wording.
// Until a translator is installed (the localisation, at start-up) the English text is returned.
using Translator = std::function<std::string(std::string_view english)>;

std::string TranslateText(std::string_view english);

// Installs the translator for the whole process; an empty function restores English.
void SetTranslator(Translator translator);
