#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CInputFile.h"

// An INI text read the way the Windows profile functions read it, so that files written for
// the original tool keep working:
//   - "[name]" opens a section; lines before the first section belong to a nameless one;
//   - "key = value" lines, with blanks around the key and the value ignored; a line without
//     "=" is a key with an empty value; lines starting with ";" are comments;
//   - section and key names compare without regard to case; the first section of a name and
//     the first key of a name in it win;
//   - a value enclosed in a matching pair of double or single quotes loses the quotes;
//   - byte order marks at the start are dropped, however many a careless save left there.
// It can also change values and give the text back, keeping every other line as it was.
class CIniFile {
public:
    CIniFile() = default;

    static CIniFile Parse(std::string_view text);
    // The file's contents; an empty document when it is missing or unreadable.
    static CIniFile Load(const std::filesystem::path& path);
    // The same, and why a file that is there could not be read (naming it: a folder, a
    // device, a file far too large for settings); error stays empty when it was read or
    // there is none. links says how the file may be reached: the user's profile lies in a
    // folder of the tool's own and is read only as the user's own file.
    static CIniFile Load(const std::filesystem::path& path, std::string& error,
                         CInputFile::Links links = CInputFile::Links::Follow);

    // The value as the string reader returns it (quotes removed), or nullopt when the
    // section or the key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The keys of section in the order of the file, each once (the first spelling of a name
    // that repeats), for sections whose keys are names the site chooses.
    std::vector<std::string> Keys(std::string_view section) const;

    // Sets or adds key in section (added at the section's end, or in a new section at the
    // end). The value is written so that Value gives it back: enclosed in double quotes when
    // it has blanks at either end or looks quoted itself. Names and values must not hold line
    // breaks or NUL, and names no "=", "]" or leading "[" or ";": false then, nothing changed.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    std::string Text() const;

    // The integer reader's conversion: blanks, an optional sign, then "0x" hexadecimal, "0o"
    // octal, "0b" binary or decimal digits, up to the first character that does not belong;
    // no digits give 0. Wraps like the 32-bit original.
    static std::int32_t ParseProfileInt(std::string_view text);

    static bool NamesEqual(std::string_view a, std::string_view b);
    static std::string_view Trim(std::string_view text);

private:
    struct Line {
        std::string text;     // the line as it will be written back
        std::string section;  // section it belongs to (trimmed name)
        bool isHeader = false;
        bool isEntry = false;
        std::string key;    // trimmed key, for entries
        std::string value;  // trimmed raw value, for entries
    };

    const Line* FindEntry(std::string_view section, std::string_view key) const;
    std::optional<std::size_t> FirstHeader(std::string_view section) const;

    std::vector<Line> lines_;
};
