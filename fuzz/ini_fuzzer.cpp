// INI files beside the executable and the per-user profile are read as they come: any text
// must parse, and a value written must read back as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/CIniFile.h"

namespace {

// Stores a value taken from the text itself (so that its key may clash with one the text
// already has) in every section, and reads it back from the written text.
void StoredValuesReadBack(std::string_view text) {
    CIniFile ini = CIniFile::Parse(text);
    ini.Value("General", "Key");
    ini.Value("", "");

    // The last line, split at its first "=", as a value to store in every section.
    const std::size_t lastLine = text.rfind('\n');
    const std::string_view tail =
        text.substr(lastLine == std::string_view::npos ? 0 : lastLine + 1);
    const std::size_t equals = tail.find('=');
    const std::string_view key = tail.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? "" : tail.substr(equals + 1);
    for (const char* section : {"", "General", "Scanner"}) {
        if (ini.SetValue(section, key, value)) {
            const CIniFile again = CIniFile::Parse(ini.Text());
            const auto stored = again.Value(section, key);
            if (!stored || *stored != value) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CIniFile::ParseProfileInt(text);
    StoredValuesReadBack(text);
    // Editors put byte order marks in front, sometimes more than one; the fuzzer would need
    // long to spell one, so every input is also tried behind one.
    StoredValuesReadBack("\xEF\xBB\xBF" + std::string(text));
    return 0;
}
