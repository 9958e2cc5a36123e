// Localisation files come from the current folder and the installation: any bytes must load
// without a crash, and lookups over what loaded must stay sound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CLocText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes choose the user's language, so every name rule is reached.
    if (size < 2) {
        return 0;
    }
    const std::uint32_t language = static_cast<std::uint32_t>(data[0] | (data[1] << 8));
    CLocText text({}, language);
    text.LoadBytes(std::vector<std::uint8_t>(data + 2, data + size));
    for (const char* english : {"Counter", "Wait!\nA little more.", "", "Scanner cover is open."}) {
        const std::string translated = text.Translate(english);
        if (text.TranslatedLength(english) != translated.size()) {
            __builtin_trap();
        }
    }
    for (const std::string& line : text.Lines()) {
        if (line.starts_with("English=")) {
            text.Translate(line.substr(8));
        }
    }
    return 0;
}
