#include "platform/CStagedFileSet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/CAtomicFileWriter.h"
#include "support/TestPaths.h"

namespace {

std::string Contents(const std::filesystem::path& path) {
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
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Contents(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(next));
}

}  // namespace
