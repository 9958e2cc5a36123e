#include "platform/CAtomicFileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/TestPaths.h"

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t FileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(CAtomicFileWriter, TheTargetChangesOnlyOnCommit) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "image.bmp";
    std::ofstream(target) << "old";

    {
        CAtomicFileWriter abandoned(target);
        ASSERT_TRUE(abandoned.IsOpen()) << abandoned.Error();
        EXPECT_TRUE(abandoned.Write("half", 4));
        EXPECT_EQ(Contents(target), "old");
        EXPECT_EQ(FileCount(dir.Path()), 2u);
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(FileCount(dir.Path()), 1u);

    CAtomicFileWriter writer(target);
    EXPECT_TRUE(writer.Write("new ", 4));
    EXPECT_TRUE(writer.Write("bytes", 5));
    EXPECT_EQ(Contents(target), "old");
    EXPECT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_TRUE(writer.Error().empty());
    EXPECT_EQ(Contents(target), "new bytes");
    EXPECT_EQ(FileCount(dir.Path()), 1u);

    // A committed writer is closed.
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(Contents(target), "new bytes");
}

TEST(CAtomicFileWriter, FailuresNameTheFileAndLeaveNothingBehind) {
    TestPaths::ScopedTempDir dir;
    CAtomicFileWriter missingFolder(dir.Path() / "missing" / "a.tif");
    EXPECT_FALSE(missingFolder.IsOpen());
    EXPECT_FALSE(missingFolder.Write("x", 1));
    EXPECT_FALSE(missingFolder.Commit());
    EXPECT_NE(missingFolder.Error().find("a.tif: cannot create"), std::string::npos)
        << missingFolder.Error();

    // A folder where the file should go: writing works, replacing it does not.
    std::filesystem::create_directory(dir.Path() / "taken.bmp");
    CAtomicFileWriter taken(dir.Path() / "taken.bmp");
    EXPECT_TRUE(taken.Write("x", 1));
    EXPECT_FALSE(taken.Commit());
    EXPECT_NE(taken.Error().find("taken.bmp: cannot replace"), std::string::npos) << taken.Error();
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "taken.bmp"));
    EXPECT_EQ(FileCount(dir.Path()), 1u);
}

}  // namespace
