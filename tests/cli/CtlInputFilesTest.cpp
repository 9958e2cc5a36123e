#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "CtlRunner.h"
#include "support/HostileInputs.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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
         1, "the profile is not used: "},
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
            EXPECT_TRUE(Contains(run.err, input.why)) << run.err;
            EXPECT_FALSE(Contains(run.err, "basic_filebuf")) << run.err;
        }
    }
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 100);
    // Nothing the commands were refused for reached the scanner.
    EXPECT_TRUE(Contains(scanner.Run({"counters"}).out, "4321"));
}

// A key file as an editor saves it is used; one that anyone may write is not.
TEST(CtlInputFiles, KeyFilesAsEditorsSaveThemAreUsedAndLooseOnesAreNot) {
    CtlSimScanner scanner(R"({"counters": {"4": 4321}})");
    const auto keyFile = scanner.Folder() / "hxd118ctl.key";
    const std::tuple<const char*, mode_t, int, const char*> cases[] = {
        {"\xEF\xBB\xBF"
         "EGRET\r\n",
         0644, 0, ""},
        {"EGRET\n", 0666, 1, "anyone may write it"},
        {" EGRET\n", 0644, 1, "blanks around it"},
    };
    for (const auto& [text, mode, status, says] : cases) {
        std::ofstream(keyFile, std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(::chmod(keyFile.c_str(), mode), 0);
        CCtlEnvironment environment;
        environment.keyFile = keyFile;
        const CtlRun run = scanner.Run({"counters", "set-second", "5"}, environment);
        EXPECT_EQ(run.status, status) << text << run.err;
        EXPECT_TRUE(Contains(run.err, says)) << run.err;
        if (*says != '\0') {
            EXPECT_TRUE(Contains(run.err, keyFile.string())) << run.err;
        }
    }
}

}  // namespace
