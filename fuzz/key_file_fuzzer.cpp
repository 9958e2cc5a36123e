// The key file beside the program is read at every start and may have been written by any
// editor: any bytes must give a key or the reason the file is not used, never both, and the
// level decided from it must be the level its key selects. The same bytes, read as the tool
// INI file, set the keys themselves.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzInputFile.h"
#include "base/CIniFile.h"
#include "base/CToolIniFile.h"
#include "base/CUserLevelDecision.h"
#include "base/CUserLevelKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzInputFile input("hxd118tool.ini");
    const std::filesystem::path& path = input.Write(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const CUserLevelDecision::KeyFile file = CUserLevelDecision::ReadKeyFile(path);
    if (file.key.has_value() == !file.problem.empty()) {
        __builtin_trap();
    }
    if (file.key) {
        const std::string& key = *file.key;
        // One whole line of the file, as it stands there.
        if (key.empty() || key.find('\n') != std::string::npos || CIniFile::Trim(key) != key ||
            text.find(key) == std::string_view::npos) {
            __builtin_trap();
        }
    }

    for (const CUserLevelKeys& keys :
         {CUserLevelKeys(), CUserLevelKeys::FromToolIni(CToolIniFile(path))}) {
        const UserLevel expected = file.key ? keys.LevelOf(*file.key) : UserLevel::Undecided;
        if (file.key) {
            const std::string upper = CUserLevelKeys::UpperCase(*file.key);
            if (CUserLevelKeys::UpperCase(upper) != upper || keys.LevelOf(upper) != expected) {
                __builtin_trap();
            }
        }
        CUserLevelDecision::Sources sources;
        sources.keyFile = path;
        sources.askPassword = [] { return std::optional<std::string>(); };
        if (CUserLevelDecision(keys).Decide(sources) != expected) {
            __builtin_trap();
        }
    }
    return 0;
}
