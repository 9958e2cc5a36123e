#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "app/CToolArguments.h"
#include "support/TestPaths.h"

// hxd118tool's document is also its manual page: its options section lists the options of
// --help, each with the same text.
namespace {

// "- `--trace FILE`: what it does" under "## Options", by the option as --help shows it.
std::map<std::string, std::string> DocumentedOptions() {
    std::ifstream in(TestPaths::SourceDir() / "docs" / "hxd118tool.md");
    EXPECT_TRUE(in) << "docs/hxd118tool.md";
    const std::regex item(R"(^- `([^`]+)`: (.*)$)");
    std::map<std::string, std::string> options;
    std::string line;
    bool inOptions = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            inOptions = line == "## Options";
        }
        std::smatch match;
        if (inOptions && std::regex_match(line, match, item)) {
            options[match[1]] = match[2];
        }
    }
    return options;
}

TEST(CToolManualTest, ListsTheOptionsOfTheHelpWithTheSameText) {
    auto documented = DocumentedOptions();
    for (const auto& option : CToolArguments::Options()) {
        const auto found = documented.find(option.usage);
        if (found == documented.end()) {
            ADD_FAILURE() << option.usage << " is not in the manual's options";
            continue;
        }
        EXPECT_EQ(found->second, option.text) << option.usage;
        documented.erase(found);
    }
    for (const auto& [usage, text] : documented) {
        ADD_FAILURE() << "the manual lists " << usage << ", which --help does not";
    }
}

}  // namespace
