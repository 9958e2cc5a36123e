#include "platform/CTarGzWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

std::size_t FileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(CTarGzWriter, WritesAnArchiveTarReadsWithCopiedFilesInFull) {
    TestPaths::ScopedTempDir dir;
    const auto big = dir.Path() / "big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        for (int i = 0; i < 300000; ++i) {
            out.put(static_cast<char>(i * 7 % 251));
        }
    }
    const auto target = dir.Path() / "b.tar.gz";
    CTarGzWriter archive(target, 1'700'000'000);
    archive.AddFolder("b/");
    archive.AddFile("b/hello.txt", "hello\n");
    const auto copy = archive.AddFileFrom("b/big.bin", big);
    EXPECT_TRUE(copy.added);
    EXPECT_EQ(copy.problem, "");
    const auto missing = archive.AddFileFrom("b/none", dir.Path() / "none");
    EXPECT_FALSE(missing.added);
    EXPECT_NE(missing.problem.find("No such file"), std::string::npos) << missing.problem;
    const auto device = archive.AddFileFrom("b/dev", "/dev/zero");
    EXPECT_FALSE(device.added);
    archive.Commit();

    const auto list = ExternalTool::Run("tar", {"-tzvf", target.string()});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("-rw------- "), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("drwx------ "), std::string::npos) << list.output;
    EXPECT_EQ(list.output.find("b/none"), std::string::npos) << list.output;
    const auto unpacked = dir.Path() / "unpacked";
    std::filesystem::create_directories(unpacked);
    ASSERT_EQ(ExternalTool::Run("tar", {"-xzf", target.string(), "-C", unpacked.string()}).exitCode,
              0);
    EXPECT_EQ(ExternalTool::Run("cmp", {big.string(), (unpacked / "b/big.bin").string()}).exitCode,
              0);
    std::ifstream hello(unpacked / "b/hello.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hello), {}), "hello\n");
}

TEST(CTarGzWriter, AnArchiveNotCommittedLeavesNothingAndKeepsTheOldFile) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "b.tar.gz";
    std::ofstream(target) << "older bundle";
    {
        CTarGzWriter archive(target, 0);
        archive.AddFile("b/x", std::string(100000, 'x'));
    }
    EXPECT_EQ(FileCount(dir.Path()), 1u);
    std::ifstream old(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "older bundle");
}

TEST(CTarGzWriter, RefusesWhatCannotBeWrittenWholeOrNotAtAll) {
    TestPaths::ScopedTempDir dir;
    for (const std::filesystem::path& target :
         {std::filesystem::path("/dev/null"), dir.Path(), dir.Path() / "no" / "b.tar.gz"}) {
        EXPECT_THROW(CTarGzWriter(target, 0), std::runtime_error) << target;
    }
    EXPECT_EQ(FileCount(dir.Path()), 0u);
}

}  // namespace
