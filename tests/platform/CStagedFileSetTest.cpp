#include "platform/CStagedFileSet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CAtomicFileWriter.h"
#include "support/EndedProcess.h"
#include "support/TestPaths.h"

namespace {

std::string StagedContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The staging names can be guessed; one that someone took with a link before the set came to
// it is passed over, so that nothing is written through the link.
TEST(CStagedFileSet, ANameTakenByALinkIsPassedOver) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "shading.bmp";
    const auto victim = dir.Path() / "victim.txt";
    std::ofstream(victim) << "keep me";

    CStagedFileSet earlier;
    const std::string name = earlier.Stage(target).filename().string();
    // ".shading.bmp.staged-PID-N": the next one would end in N+1.
    const std::size_t dash = name.rfind('-');
    const auto next = dir.Path() / (name.substr(0, dash + 1) +
                                    std::to_string(std::stoul(name.substr(dash + 1)) + 1));
    std::filesystem::create_symlink(victim, next);

    CStagedFileSet set;
    const auto staged = set.Stage(target);
    EXPECT_NE(staged, next);
    CAtomicFileWriter writer(staged);
    ASSERT_TRUE(writer.IsOpen()) << writer.Error();
    ASSERT_TRUE(writer.Write("new", 3));
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_EQ(set.Commit().size(), 1u);
    EXPECT_EQ(StagedContents(target), "new");
    EXPECT_EQ(StagedContents(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(next));
}

// A killed run of ours leaves its staged file (a raw dump's bitmap is tens of megabytes); the
// next set that stages the same target removes it, and nothing that is not such a leftover.
// A target the tool names itself is replaced only when it is nothing yet or a file of the
// user's own with one name; anything else is refused before a byte is staged, and stays.
TEST(CStagedFileSet, RefusesTargetsThatAreNoOwnFile) {
    TestPaths::ScopedTempDir dir;
    const auto victim = dir.Path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    struct Case {
        const char* name;
        const char* why;
    };
    std::vector<Case> cases = {{"hardlink.bmp", "it has another name (a hard link)"},
                               {"symlink.bmp", "it is a symbolic link"},
                               {"fifo.bmp", "it is a FIFO"},
                               {"folder.bmp", "it is a folder"}};
    std::filesystem::create_hard_link(victim, dir.Path() / "hardlink.bmp");
    std::filesystem::create_symlink(victim, dir.Path() / "symlink.bmp");
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo.bmp").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.bmp");
    if (::geteuid() == 0) {
        std::ofstream(dir.Path() / "foreign.bmp") << "theirs";
        ASSERT_EQ(::chown((dir.Path() / "foreign.bmp").c_str(), 65534, 65534), 0);
        cases.push_back({"foreign.bmp", "it belongs to another user"});
    }
    const auto before = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                      std::filesystem::directory_iterator());
    for (const Case& c : cases) {
        CStagedFileSet set;
        try {
            set.Stage(dir.Path() / c.name);
            ADD_FAILURE() << c.name << " was staged";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find((dir.Path() / c.name).string() + ": " + c.why),
                      std::string::npos)
                << error.what();
        }
    }
    // Nothing staged, nothing replaced.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              before);
    EXPECT_EQ(StagedContents(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_fifo(dir.Path() / "fifo.bmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "symlink.bmp"));

    // A file that became a hard link after it was staged is not replaced either.
    const auto target = dir.Path() / "late.bmp";
    std::ofstream(target) << "old";
    CStagedFileSet set;
    std::ofstream(set.Stage(target)) << "new";
    std::filesystem::create_hard_link(target, dir.Path() / "late-other-name");
    EXPECT_THROW(set.Commit(), std::runtime_error);
    EXPECT_EQ(StagedContents(target), "old");
    EXPECT_EQ(StagedContents(dir.Path() / "late-other-name"), "old");
}

TEST(CStagedFileSet, StagingRemovesLeftoversOfEndedRunsOnly) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "shading.bmp";
    const std::string prefix = ".shading.bmp.staged-";
    const auto stale = dir.Path() / (prefix + std::to_string(EndedProcessId()) + "-1");
    const auto running = dir.Path() / (prefix + "1-1");  // process 1 runs
    const auto foreign = dir.Path() / (prefix + "notes");
    const auto other =
        dir.Path() / (".other.bmp.staged-" + std::to_string(EndedProcessId()) + "-1");
    const auto own = dir.Path() / "own.txt";
    const auto link = dir.Path() / (prefix + std::to_string(EndedProcessId()) + "-2");
    for (const auto& file : {stale, running, foreign, other, own}) {
        std::ofstream(file) << "x";
    }
    std::filesystem::create_symlink(own, link);

    CStagedFileSet set;
    const auto staged = set.Stage(target);
    EXPECT_EQ(staged.parent_path(), dir.Path());
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const auto& kept : {running, foreign, other, own}) {
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    std::ofstream(staged) << "picture";
    EXPECT_EQ(set.Commit(), std::vector<std::filesystem::path>{target});
    EXPECT_FALSE(std::filesystem::exists(staged));
}

}  // namespace
