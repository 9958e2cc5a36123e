#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The translation tables of the tool's texts, read from a localisation file (".LOC", UTF-16
// little-endian). The file holds blocks separated by empty lines: one language block whose
// first line is "1033=English" and whose lines give a language id and its name, and
// translation blocks whose first line is "English=" with the English text and whose lines
// give a language name and the translation. Lines starting with "'" or ";" are comments;
// "\n", "\t" and "\"" in a line stand for a line feed, a tab and a double quote.
//
// The file is looked for at the first lookup, in the candidate paths in order; the first
// that holds at least one byte is read. While nothing has been read, every lookup looks
// again, so a file put in place later is found. Once read, the tables never change.
// A text without a translation for the user's language comes back in English. A candidate
// that is there but cannot be used (a folder, a FIFO, a device, a file too large for a
// localisation, one without a language table) is passed over, and Problems says why.
class CLocText {
public:
    // The file name looked for in the installation's data folder.
    static constexpr std::string_view kSystemFileName = "ServiceTool.LOC";

    CLocText(std::vector<std::filesystem::path> candidates, std::uint32_t userLanguage);

    // The candidates of the tool: "HXD118 Tool.LOC" and "ServiceTool.LOC" in the current
    // folder, then ServiceTool.LOC in the installation's data folder (share/hxd118tool
    // beside the executable's folder; a build puts a copy there too).
    static std::vector<std::filesystem::path> DefaultCandidates();

    std::string Translate(std::string_view english);
    std::size_t TranslatedLength(std::string_view english);
    // Whether the user's language has its own text for this one (an entry that gives the
    // English wording again counts: names stay as they are).
    bool HasTranslation(std::string_view english);

    // Reads the file's bytes into the tables (replacing nothing once loaded).
    void LoadBytes(std::vector<std::uint8_t> bytes);

    // Looks for the file now, as the first lookup would, and says for each candidate that
    // is there but was not used why not ("<file>: <why>"); empty when the file read was
    // usable or there is none.
    std::vector<std::string> Load();

    // The user's language name by the name rule: exact id, then the primary language with
    // sublanguage 1, then any entry of the same primary language; empty when none.
    std::string LanguageName() const;

    std::uint32_t UserLanguage() const { return userLanguage_; }
    const std::vector<std::uint32_t>& LanguageIds() const { return languageIds_; }
    const std::vector<std::string>& LanguageNames() const { return languageNames_; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    void LoadIfEmpty(std::vector<std::string>* problems = nullptr);
    void BuildLanguageTable();
    std::optional<std::string> Find(std::string_view english) const;
    std::string Lookup(std::string_view english) const;

    std::vector<std::filesystem::path> candidates_;
    std::uint32_t userLanguage_;
    std::mutex mutex_;
    std::vector<std::uint32_t> languageIds_;
    std::vector<std::string> languageNames_;
    std::vector<std::string> lines_;
    std::string languageName_;
};
