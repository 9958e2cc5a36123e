// The simulator's configuration page keeps up with its parser: every key the parser knows is
// described there, and every example configuration it points to exists and is accepted.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/CSimConfig.h"

namespace {

// The source tree's root, supplied by the build as a macro, so the test reads the real parser
// sources, docs page and examples.
const std::filesystem::path kSource = HXD118_SOURCE_DIR;

// Reads the whole file as bytes. A file that cannot be opened yields an empty string rather than
// an error.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys in the parser's lists of known keys (the lists that make an unknown key an error).
std::set<std::string> ParserKeys() {
    std::set<std::string> keys;
    // Captures everything between the first '{' after RequireKnown( or RequireKnownKeys( and the
    // next '}'. A list that contained braces would be cut at its first '}'.
    const std::regex list(R"(RequireKnown(?:Keys)?\([^{]*\{([^}]*)\})");
    // Only double-quoted letters and digits count as key names inside a captured list.
    const std::regex name(R"re("([A-Za-z0-9]+)")re");
    for (const char* file : {"src/sim/CSimConfig.cpp", "src/sim/SimImaging.cpp"}) {
        const std::string source = ReadText(kSource / file);
        for (std::sregex_iterator it(source.begin(), source.end(), list), end; it != end; ++it) {
            const std::string names = (*it)[1];
            for (std::sregex_iterator n(names.begin(), names.end(), name); n != end; ++n) {
                keys.insert((*n)[1]);
            }
        }
    }
    return keys;
}

TEST(SimConfigDocs, EveryKeyTheParserKnowsIsDescribed) {
    const std::set<std::string> keys = ParserKeys();
    // Guards against the regex silently matching nothing, which would make the loop below pass
    // vacuously.
    ASSERT_GT(keys.size(), 100u) << "the parser's key lists were not found";
    const std::string page = ReadText(kSource / "docs/simulator.md");
    for (const std::string& key : keys) {
        // A key counts as described only when it appears in backquotes on the page.
        EXPECT_NE(page.find("`" + key + "`"), std::string::npos)
            << key << " is not described in docs/simulator.md";
    }
}

TEST(SimConfigDocs, EveryExampleIsReferencedAndAcceptedAndEveryDefectHasOne) {
    const std::string page = ReadText(kSource / "docs/simulator.md");
    std::set<std::string> defectKinds;
    for (const auto& entry :
         std::filesystem::directory_iterator(kSource / "examples" / "simulator")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_NE(page.find("`" + name + "`"), std::string::npos) << "not referenced";
        const std::string text = ReadText(entry.path());
        // Each example must parse as a simulator configuration and also as plain JSON, since it is
        // parsed again below to collect its defects.
        EXPECT_NO_THROW(CSimConfig::Parse(text, name));
        const auto json = nlohmann::json::parse(text);
        if (!json.contains("imaging") || !json["imaging"].contains("defects")) {
            continue;
        }
        for (const auto& [kind, list] : json["imaging"]["defects"].items()) {
            for (const auto& defect : list) {
                std::string variant = kind;
                // Column defects are split by their "dead" flag, and LED defects by whether
                // "factor" is 0 (dead) or not (weak). Every other kind is kept as named.
                if (kind == "columns") variant += defect.value("dead", false) ? ".dead" : ".error";
                if (kind == "leds")
                    variant += defect.value("factor", 0.0) == 0.0 ? ".dead" : ".weak";
                defectKinds.insert(variant);
            }
        }
    }
    // Equality, not inclusion: an example with an unlisted defect kind fails this check, and so
    // does a variant that no example uses.
    EXPECT_EQ(defectKinds, (std::set<std::string>{"columns.dead", "columns.error", "leds.dead",
                                                  "leds.weak", "disconnectedSegments", "streaks"}));
}

}  // namespace
