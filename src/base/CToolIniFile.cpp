/*
 * Reads settings from the tool INI file by loading it through CIniFile again on every call, so
 * each read sees the file as it is at that moment. An empty path makes every reader fall back:
 * ReadString returns false, ReadInt returns its default and ReadError returns an empty text. The
 * string reader uses a trimmed default for a missing key and can cut its result to a buffer size.
 */
#include "base/CToolIniFile.h"

#include "base/CIniFile.h"

CToolIniFile::CToolIniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::filesystem::path CToolIniFile::PathBeside(const std::filesystem::path& executable) {
    if (executable.empty()) {
        return {};
    }
    std::filesystem::path path = executable;
    // replace_extension swaps only the last extension, so "/opt/tool/run" becomes
    // "/opt/tool/run.ini" and "/opt/tool/run.bin" also becomes "/opt/tool/run.ini".
    return path.replace_extension(".ini");
}

bool CToolIniFile::ReadString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::string& buffer,
                              std::size_t bufferSize) const {
    if (path_.empty()) {
        return false;
    }
    std::string value;
    if (auto found = CIniFile::Load(path_).Value(section, key)) {
        value = std::move(*found);
    } else {
        // Only trailing spaces of the default are removed; tabs and leading blanks stay, and a
        // value found in the file is used as CIniFile returns it.
        std::string_view trimmed = defaultValue;
        while (!trimmed.empty() && trimmed.back() == ' ') {
            trimmed.remove_suffix(1);
        }
        value = std::string(trimmed);
    }
    // A size of zero leaves no room even for a terminator, so buffer keeps what it held and the
    // call still reports success.
    if (bufferSize == 0) {
        return true;
    }
    // One place is kept for the terminator: with bufferSize 5 the value "ABCDEFG" becomes "ABCD".
    // kUnlimited minus one is never exceeded.
    if (value.size() > bufferSize - 1) {
        value.resize(bufferSize - 1);
    }
    buffer = std::move(value);
    return true;
}

std::string CToolIniFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    // buffer starts as the default, so the result is still the default when the call above returns
    // false for an empty path.
    std::string buffer(defaultValue);
    ReadString(section, key, defaultValue, buffer);
    return buffer;
}

std::int32_t CToolIniFile::ReadInt(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const {
    if (path_.empty()) {
        return defaultValue;
    }
    const auto value = CIniFile::Load(path_).Value(section, key);
    if (!value || value->empty()) {
        return defaultValue;
    }
    return CIniFile::ParseProfileInt(*value);
}

std::string CToolIniFile::ReadError() const {
    std::string error;
    if (!path_.empty()) {
        // The file is loaded only for the error text; the values it reads are discarded.
        CIniFile::Load(path_, error);
    }
    return error;
}
