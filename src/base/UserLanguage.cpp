/*
 * Maps a POSIX locale name to the Windows language identifier that localisation files are keyed
 * by, and reads the user's locale from the environment. LanguageIdFromLocale first looks for an
 * exact language_COUNTRY match in kLocales. If there is none, it looks up the bare language in
 * kLanguages and builds sublanguage 1 of it. Anything unmatched falls back to English (United
 * States). UserLanguageId only picks which environment variable to pass in.
 */
#include "base/UserLanguage.h"

#include <cstdlib>
#include <string>

namespace {

// One entry per two-letter language code; "nb" and "no" share a primary id, so both names give the
// same identifier.
struct Language {
    std::string_view code;  // ISO 639-1
    std::uint32_t primary;  // primary language id (low ten bits)
};

// Searched only after kLocales failed, so a country listed there always wins over the value built
// from this table.
constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
    {"vi", 0x2A},
};

// An exact locale name with its full identifier, for countries whose identifier cannot be built as
// primary | 0x400.
struct Locale {
    std::string_view name;  // language_COUNTRY
    std::uint32_t id;
};

// Countries whose identifier is not sublanguage 1 of their language, and the common ones.
constexpr Locale kLocales[] = {
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_IN", 0x4009}, {"de_DE", 0x0407}, {"de_CH", 0x0807},
    {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C},
    {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"es_ES", 0x0C0A},
    {"es_MX", 0x080A}, {"es_AR", 0x2C0A}, {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"sv_SE", 0x041D}, {"sv_FI", 0x081D}, {"nb_NO", 0x0414},
    {"nn_NO", 0x0814},
};

// The answer for "C", "POSIX", empty and unknown names alike.
constexpr std::uint32_t kEnglishUnitedStates = 0x0409;

}  // namespace

// Example: "de_AT.UTF-8@euro" is cut at the first '.' or '@' to "de_AT", which kLocales gives as
// 0x0C07.
std::uint32_t LanguageIdFromLocale(std::string_view locale) {
    // language[_COUNTRY][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of(".@"));
    // The comparison is exact and case-sensitive, so "de_at" misses here and falls through to the
    // language table.
    for (const Locale& known : kLocales) {
        if (known.name == locale) {
            return known.id;
        }
    }
    // With no '_', find returns npos and the whole name is the language, as in "de" or "C".
    const std::string_view language = locale.substr(0, locale.find('_'));
    for (const Language& known : kLanguages) {
        if (known.code == language) {
            // The primary id fills the low ten bits, so sublanguage 1 is 1 << 10 = 0x400. For
            // example, "pl_PL" is not in kLocales and gives 0x15 | 0x400 = 0x0415.
            return known.primary | 0x400;
        }
    }
    return kEnglishUnitedStates;
}

// Only the first variable that is set and non-empty counts; its value is never checked against the
// tables before it is used.
std::uint32_t UserLanguageId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A set but empty variable is skipped, so LANG still applies when LC_ALL="" is exported.
        if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
            return LanguageIdFromLocale(value);
        }
    }
    return kEnglishUnitedStates;
}
