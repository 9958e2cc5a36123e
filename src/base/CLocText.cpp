/*
 * Finds, loads and queries the translation tables of the localisation file. LoadIfEmpty tries each
 * candidate through ReadFile and hands the first non-empty one to LoadBytes. LoadBytes splits it
 * into lines with CLocRaw, drops comment lines, replaces escapes and stores lines_, then builds
 * the language id and name tables and picks languageName_. Find scans lines_ for the "English="
 * line and then searches its block for the line headed by languageName_. An empty lines_ is the
 * only sign that nothing is loaded, so the public lookups lock mutex_ and call LoadIfEmpty before
 * reading.
 */
#include "base/CLocText.h"

#include <iterator>

#include "base/CInputFile.h"
#include "base/CLocRaw.h"
#include "base/ExecutablePath.h"

namespace {

constexpr std::string_view kEnglishPrefix = "English=";
constexpr std::string_view kLanguageBlockStart = "1033=English";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    // One left-to-right pass into a new string, so text produced by a replacement is never
    // searched again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start).append(to);
        start = at + from.size();
    }
    text = result.append(text, start);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path,
                                   std::vector<std::string>* problems) {
    // Only a Refused result is reported to problems; any other failure returns no bytes without a
    // message, and the caller moves on to the next candidate.
    const CInputFile::Result file = CInputFile::Read(path, CInputFile::kLocalisationLimit);
    if (!file.Ok()) {
        if (file.status == CInputFile::Status::Refused && problems != nullptr) {
            problems->push_back(file.error);
        }
        return {};
    }
    return std::vector<std::uint8_t>(file.contents.begin(), file.contents.end());
}

// Leading decimal digits as a 32-bit unsigned number (0 when there are none).
std::uint32_t DecimalPrefix(std::string_view text) {
    std::size_t i = 0;
    // Leading blanks and tabs are skipped, so " 1049" gives 1049; a text without leading digits
    // gives 0, which BuildLanguageTable drops.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return value;
}

}  // namespace

CLocText::CLocText(std::vector<std::filesystem::path> candidates, std::uint32_t userLanguage)
    : candidates_(std::move(candidates)), userLanguage_(userLanguage) {}

std::vector<std::filesystem::path> CLocText::DefaultCandidates() {
    std::vector<std::filesystem::path> candidates = {"./HXD118 Tool.LOC", "./ServiceTool.LOC"};
    if (const std::filesystem::path executable = ExecutablePath(); !executable.empty()) {
        // Two levels up from the executable, then share: a binary at prefix/bin/tool gives a path
        // under prefix/share.
        candidates.push_back(executable.parent_path().parent_path() / "share" / "hxd118tool" /
                             kSystemFileName);
    }
    return candidates;
}

void CLocText::LoadIfEmpty(std::vector<std::string>* problems) {
    // A file that yields no lines, such as one holding only a byte-order mark, leaves lines_
    // empty, so every candidate is tried again at the next lookup.
    if (!lines_.empty()) {
        return;
    }
    for (const std::filesystem::path& candidate : candidates_) {
        std::vector<std::uint8_t> bytes = ReadFile(candidate, problems);
        // An empty result covers both an empty file and an unreadable one; in either case the next
        // candidate is tried.
        if (!bytes.empty()) {
            LoadBytes(std::move(bytes));
            // Random bytes or a file of another kind read as lines too, but none of them
            // names a language: every text stays English, which the user should hear of.
            if (languageIds_.empty() && problems != nullptr) {
                problems->push_back(candidate.string() +
                                    ": it is not a localisation file (it has no language "
                                    "table, \"1033=English\" and the languages after it)");
            }
            // The first non-empty candidate ends the search, even when it has no language table.
            return;
        }
    }
}

std::vector<std::string> CLocText::Load() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> problems;
    LoadIfEmpty(&problems);
    return problems;
}

void CLocText::LoadBytes(std::vector<std::uint8_t> bytes) {
    if (!lines_.empty()) {
        return;
    }
    CLocRaw raw(std::move(bytes));
    while (auto line = raw.NextLine()) {
        // Comment lines are dropped before the tables are built, so they never end a block the way
        // an empty line does.
        if (!line->empty() && (line->front() == '\'' || line->front() == ';')) {
            continue;
        }
        // The check skips all three passes for lines without a backslash.
        if (line->find('\\') != std::string::npos) {
            ReplaceAll(*line, "\\n", "\n");
            ReplaceAll(*line, "\\t", "\t");
            ReplaceAll(*line, "\\\"", "\"");
        }
        lines_.push_back(std::move(*line));
    }
    // languageName_ is fixed here once, so Find compares each translation line against one
    // precomputed name.
    BuildLanguageTable();
    languageName_ = LanguageName();
}

void CLocText::BuildLanguageTable() {
    std::size_t i = 0;
    // Everything before the "1033=English" line is skipped. Without that line, i reaches the end
    // and both tables stay empty.
    while (i < lines_.size() && lines_[i] != kLanguageBlockStart) {
        ++i;
    }
    for (; i < lines_.size() && !lines_[i].empty(); ++i) {
        const std::size_t equals = lines_[i].find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Only the text before '=' is parsed: "1049=Name" gives id 1049 and the name "Name", and
        // the start line itself gives 1033 and "English".
        const std::uint32_t id = DecimalPrefix(std::string_view(lines_[i]).substr(0, equals));
        if (id != 0) {
            languageIds_.push_back(id);
            languageNames_.push_back(lines_[i].substr(equals + 1));
        }
    }
}

std::string CLocText::LanguageName() const {
    // The low 10 bits are the primary language. Example: 0x0C07 is tried as 0x0C07, then as
    // 0x0407, then against any id whose low 10 bits are 0x007.
    const std::uint32_t primary = userLanguage_ & 0x3FF;
    const std::uint32_t withSublanguage1 = primary | 0x400;
    for (const std::uint32_t wanted : {userLanguage_, withSublanguage1}) {
        for (std::size_t i = 0; i < languageIds_.size(); ++i) {
            if (languageIds_[i] == wanted) {
                return languageNames_[i];
            }
        }
    }
    // As a last resort, the first entry in file order with the same primary language is used.
    for (std::size_t i = 0; i < languageIds_.size(); ++i) {
        if ((languageIds_[i] & 0x3FF) == primary) {
            return languageNames_[i];
        }
    }
    return {};
}

std::optional<std::string> CLocText::Find(std::string_view english) const {
    // Without a name for the user's language nothing can match; a line "=text" must not be
    // taken for a translation.
    if (languageName_.empty()) {
        return std::nullopt;
    }
    std::size_t i = 0;
    for (; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        // The length test comes first, so only a line that is exactly "English=" followed by the
        // text matches.
        if (line.size() == kEnglishPrefix.size() + english.size() &&
            line.starts_with(kEnglishPrefix) && line.ends_with(english)) {
            break;
        }
    }
    // When no English line matched, i already equals lines_.size() and this loop does not run;
    // otherwise it scans the block up to the next empty line.
    for (++i; i < lines_.size() && !lines_[i].empty(); ++i) {
        const std::string& line = lines_[i];
        const std::size_t equals = line.find('=');
        // compare also checks lengths, so the whole part before the first '=' must equal the name;
        // a mere prefix of the name does not match.
        if (equals != std::string::npos && line.compare(0, equals, languageName_) == 0) {
            std::string translation = line.substr(equals + 1);
            // An empty translation counts as none, so Lookup falls back to English and
            // HasTranslation returns false.
            if (translation.empty()) {
                return std::nullopt;
            }
            return translation;
        }
    }
    return std::nullopt;
}

std::string CLocText::Lookup(std::string_view english) const {
    return Find(english).value_or(std::string(english));
}

std::string CLocText::Translate(std::string_view english) {
    // The lock covers both loading and lookup, so a lookup never sees tables that are half built.
    std::lock_guard lock(mutex_);
    LoadIfEmpty();
    return Lookup(english);
}

std::size_t CLocText::TranslatedLength(std::string_view english) {
    // This is the length in UTF-8 bytes, not in characters.
    return Translate(english).size();
}

bool CLocText::HasTranslation(std::string_view english) {
    std::lock_guard lock(mutex_);
    LoadIfEmpty();
    return Find(english).has_value();
}
