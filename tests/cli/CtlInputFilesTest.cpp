#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CtlRunner.h"
#include "support/HostileInputs.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A link planted where the simulator keeps its lock or its command log: the run is refused
// with the reason, and the file the link leads to keeps every byte.
TEST(CtlInputFiles, LinksInTheSimulatorsStateFolderAreNotFollowed) {
    for (const char* name : {"lock", "commands.log"}) {
        CtlSimScanner scanner(R"({"commandLog": true})");
        const auto victim = scanner.Folder() / "victim.txt";
        std::ofstream(victim) << "keep me\n";
        const auto state = scanner.Folder() / "state";
        std::filesystem::create_directories(state);
        std::filesystem::create_symlink(victim, state / name);

        const CtlRun run = scanner.Run({"identify"});
        EXPECT_NE(run.status, 0) << name;
        EXPECT_TRUE(Contains(run.err, (state / name).string())) << run.err;
        EXPECT_TRUE(Contains(run.err, "symbolic link")) << run.err;
        EXPECT_EQ(ReadAll(victim), "keep me\n") << name;
    }
}

// A state file that another name leads to as well (a hard link), or that belongs to another
// user, was put there by someone else: the scanner is refused with the reason when it is
// opened, not called damaged, and neither that file nor the other name's is changed.
TEST(CtlInputFiles, StateFilesThatAreNotTheSimulatorsOwnAreRefused) {
    struct Kind {
        const char* name;
        const char* why;
    };
    std::vector<Kind> kinds = {{"hard link", "it has another name (a hard link)"}};
    if (::geteuid() == 0) {
        kinds.push_back({"another user's file", "it belongs to another user"});
    }
    for (const char* name :
         {"state.json", "operator.json", "ram.bin", "leds.json", "unit.json", "flash-00.bin"}) {
        for (const Kind& kind : kinds) {
            CtlSimScanner scanner;
            ASSERT_EQ(scanner.Run({"identify"}).status, 0);
            const auto file = scanner.Folder() / "state" / name;
            const auto victim = scanner.Folder() / "victim.txt";
            std::ofstream(victim) << "keep me\n";
            std::filesystem::remove(file);
            if (std::string(kind.name) == "hard link") {
                std::filesystem::create_hard_link(victim, file);
            } else {
                std::filesystem::copy_file(victim, file);
                ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            }

            const CtlRun run = scanner.Run({"identify"});
            EXPECT_EQ(run.status, 1) << name << ", " << kind.name;
            EXPECT_TRUE(Contains(run.err, file.string() + ": " + kind.why)) << run.err;
            EXPECT_FALSE(Contains(run.err, "damaged")) << run.err;
            EXPECT_EQ(ReadAll(victim), "keep me\n");
            EXPECT_EQ(ReadAll(file), "keep me\n");
        }
    }
}

// Steps wait in operator.json until a scanner takes them, and a scanner in use reads the file
// before each command: a file with more than the simulator takes is refused, naming the file
// and the limit, at once and in little memory; so is a press that would queue past it.
TEST(CtlInputFiles, AnOperatorFileWithTooManyStepsIsRefusedWithTheLimit) {
    CtlSimScanner scanner;
    ASSERT_EQ(scanner.Run({"sim", "press", "stop"}).status, 0);
    const auto file = scanner.Folder() / "state" / "operator.json";
    const nlohmann::json written = nlohmann::json::parse(ReadAll(file));
    ASSERT_EQ(written["pending"].size(), 1u) << written.dump();
    // Written as text: a JSON document of 200,000 steps would take more memory in the test
    // than the run it measures.
    const auto withSteps = [&](std::size_t steps) {
        nlohmann::json root = written;
        root["pending"] = nlohmann::json::array();
        const std::string head = root.dump();
        const std::string step = written["pending"][0].dump();
        std::ofstream out(file, std::ios::trunc);
        out << head.substr(0, head.find("\"pending\":[]") + 11);
        for (std::size_t i = 0; i < steps; ++i) {
            out << (i == 0 ? "" : ",") << step;
        }
        out << head.substr(head.find("\"pending\":[]") + 11);
    };
    const struct {
        std::size_t steps;
        std::string says;
    } cases[] = {{200000, "too large"},
                 {1001, "1001 operator steps would wait in it, more than the 1000"}};
    const long before = HostileInputs::PeakMemoryMb();
    for (const auto& c : cases) {
        withSteps(c.steps);
        const auto start = std::chrono::steady_clock::now();
        const CtlRun run = scanner.Run({"counters"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.steps;
        EXPECT_EQ(run.status, 1) << c.steps;
        EXPECT_TRUE(Contains(run.err, file.string() + ": ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 100);

    withSteps(1000);
    const CtlRun press = scanner.Run({"sim", "press", "start"});
    EXPECT_EQ(press.status, 1);
    EXPECT_TRUE(Contains(press.err, "more than the 1000")) << press.err;
    EXPECT_EQ(nlohmann::json::parse(ReadAll(file))["pending"].size(), 1000u);
}

// Where a firmware file, key file, profile, tool INI file or simulator configuration is
// expected, something that is no bounded regular file is refused at once with its name and
// what it is, and never read into memory.
TEST(CtlInputFiles, InputsThatAreNoBoundedRegularFilesAreRefusedQuickly) {
    CtlSimScanner scanner(R"({"counters": {"4": 4321}})");
    const auto inputs = HostileInputs::Make(scanner.Folder());
    struct Use {
        const char* what;
        std::function<CtlRun(const std::filesystem::path&)> run;
        int status;
        std::string says;
        // Files in the tool's own folders: a link there is refused as a link.
        bool refusesLinks = false;
    };
    const Use uses[] = {
        {"firmware file",
         [&](const std::filesystem::path& file) {
             return scanner.Run({"firmware", "check", file.string()});
         },
         1, "Failure Loading: "},
        {"key file",
         [&](const std::filesystem::path& file) {
             CCtlEnvironment environment;
             environment.keyFile = file;
             return scanner.Run({"counters", "set-second", "5"}, environment);
         },
         1, "was found but is not used: "},
        {"profile",
         [&](const std::filesystem::path& file) {
             CCtlEnvironment environment;
             environment.profile = file;
             return scanner.Run({"counters", "set-second", "5"}, environment);
         },
         1, "the profile is not used: ", true},
        {"tool INI file",
         [&](const std::filesystem::path& file) {
             CCtlEnvironment environment;
             environment.toolIni = file;
             return scanner.Run({"counters", "set-second", "5"}, environment);
         },
         1, "the tool INI file is not used"},
        {"simulator configuration",
         [&](const std::filesystem::path& file) {
             return RunCtl({"--device", "sim", "--sim-state", (scanner.Folder() / "s2").string(),
                            "--sim-config", file.string(), "identify"});
         },
         1, "simulator configuration "},
    };
    scanner.UseKey("");
    const long before = HostileInputs::PeakMemoryMb();
    for (const Use& use : uses) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(use.what) + ", " + input.name);
            const auto start = std::chrono::steady_clock::now();
            const CtlRun run = use.run(input.path);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_EQ(run.status, use.status) << run.err;
            EXPECT_TRUE(Contains(run.err, use.says)) << run.err;
            EXPECT_TRUE(Contains(run.err, input.path.string())) << run.err;
            const bool link = std::filesystem::is_symlink(input.path);
            EXPECT_TRUE(Contains(run.err, use.refusesLinks && link ? "symbolic link" : input.why))
                << run.err;
            EXPECT_FALSE(Contains(run.err, "basic_filebuf")) << run.err;
        }
    }
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 100);
    // Nothing the commands were refused for reached the scanner.
    EXPECT_TRUE(Contains(scanner.Run({"counters"}).out, "4321"));
}

// A key file as an editor saves it is used; one that anyone may write, or that belongs to
// another user (root's, beside an installed program, is fine), is not.
TEST(CtlInputFiles, KeyFilesAsEditorsSaveThemAreUsedAndLooseOnesAreNot) {
    CtlSimScanner scanner(R"({"counters": {"4": 4321}})");
    const auto keyFile = scanner.Folder() / "hxd118ctl.key";
    struct Case {
        const char* text;
        mode_t mode;
        uid_t owner;
        int status;
        const char* says;
    };
    const uid_t self = ::geteuid();
    std::vector<Case> cases = {
        {"\xEF\xBB\xBF"
         "EGRET\r\n",
         0644, self, 0, ""},
        {"EGRET\n", 0666, self, 1, "anyone may write it"},
        {" EGRET\n", 0644, self, 1, "blanks around it"},
    };
    if (self == 0) {
        cases.push_back({"EGRET\n", 0644, 65534, 1, "it belongs to another user"});
    }
    for (const Case& c : cases) {
        std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << c.text;
        ASSERT_EQ(::chmod(keyFile.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(keyFile.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        CCtlEnvironment environment;
        environment.keyFile = keyFile;
        const CtlRun run = scanner.Run({"counters", "set-second", "5"}, environment);
        EXPECT_EQ(run.status, c.status) << c.text << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        if (*c.says != '\0') {
            EXPECT_TRUE(Contains(run.err, keyFile.string())) << run.err;
        }
    }
}

}  // namespace
