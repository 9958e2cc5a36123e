#pragma once

#include <cstdint>
#include <string_view>

// The Windows language identifier that localisation files are keyed by, from a POSIX locale
// name such as "de_DE.UTF-8" or "en_GB@euro". A known language and country give their
// identifier (en_US 1033, en_GB 2057, ja_JP 1041, de_DE 1031, fr_FR 1036, ...); a known
// language with an unknown or missing country gives its primary language with sublanguage 1;
// "C", "POSIX", empty or unknown names give 1033 (English).
std::uint32_t LanguageIdFromLocale(std::string_view locale);

// The user's language from LC_ALL, LC_MESSAGES or LANG, the first that is set and not empty.
std::uint32_t UserLanguageId();
