/*
 * Tests CTarGzWriter by building gzip-compressed tar archives and checking them with the system's
 * tar, cmp, gzip and grep. A passing run shows copied files unpacking byte for byte, owner-only
 * modes on entries, and AddFileFrom reporting failures through the added flag and problem text. It
 * also shows HostileInputs cases refused quickly without their contents reaching the archive. An
 * archive that is never committed must leave the old target, and a target that cannot be written
 * makes the constructor throw.
 */
#include "platform/CTarGzWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "support/ExternalTool.h"
#include "support/HostileInputs.h"
#include "support/TestPaths.h"

namespace {

// Counts entries directly in the folder, not below it, so a leftover temporary file would raise
// the count.
std::size_t FolderFileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

TEST(CTarGzWriter, WritesAnArchiveTarReadsWithCopiedFilesInFull) {
    TestPaths::ScopedTempDir dir;
    const auto big = dir.Path() / "big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        // The 300,000 bytes follow i * 7 % 251, so a truncated or shifted copy differs under cmp;
        // for example i = 36 gives 252 % 251 = 1.
        for (int i = 0; i < 300000; ++i) {
            out.put(static_cast<char>(i * 7 % 251));
        }
    }
    const auto target = dir.Path() / "b.tar.gz";
    CTarGzWriter archive(target, 1'700'000'000);
    archive.AddFolder("b/");
    archive.AddFile("b/hello.txt", "hello\n");
    const auto copy = archive.AddFileFrom("b/big.bin", big, 1 << 20);
    EXPECT_TRUE(copy.added);
    EXPECT_EQ(copy.problem, "");
    const auto missing = archive.AddFileFrom("b/none", dir.Path() / "none", 1 << 20);
    EXPECT_FALSE(missing.added);
    // A missing source must not be added, its problem must say "does not exist", and the listing
    // below must not show it.
    EXPECT_NE(missing.problem.find("does not exist"), std::string::npos) << missing.problem;
    const auto device = archive.AddFileFrom("b/dev", "/dev/zero", 1 << 20);
    EXPECT_FALSE(device.added);
    archive.Commit();

    // The verbose listing shows each entry's mode, so the owner-only file and folder modes can be
    // searched for.
    const auto list = ExternalTool::Run("tar", {"-tzvf", target.string()});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("-rw------- "), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("drwx------ "), std::string::npos) << list.output;
    EXPECT_EQ(list.output.find("b/none"), std::string::npos) << list.output;
    const auto unpacked = dir.Path() / "unpacked";
    std::filesystem::create_directories(unpacked);
    // Unpacking into a fresh folder lets cmp compare the copy with its source; exit code 0 means
    // identical bytes.
    ASSERT_EQ(ExternalTool::Run("tar", {"-xzf", target.string(), "-C", unpacked.string()}).exitCode,
              0);
    EXPECT_EQ(ExternalTool::Run("cmp", {big.string(), (unpacked / "b/big.bin").string()}).exitCode,
              0);
    std::ifstream hello(unpacked / "b/hello.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hello), {}), "hello\n");
}

// Whatever someone else put under a name the archive copies from is left out with the reason,
// at once, and nothing of what it leads to reaches the archive.
TEST(CTarGzWriter, CopiesOnlyTheUsersOwnFiles) {
    TestPaths::ScopedTempDir dir;
    const std::string secret = "HERON-SECRET-7731";
    std::vector<HostileInputs::Case> cases = HostileInputs::Make(dir.Path());
    for (auto& planted : HostileInputs::MakePlanted(dir.Path(), secret)) {
        cases.push_back(std::move(planted));
    }
    const auto target = dir.Path() / "b.tar.gz";
    CTarGzWriter archive(target, 0);
    // Peak memory is sampled before the loop; growth below 50 and a run under one second require
    // each case to be refused without its contents being read through.
    const long before = HostileInputs::PeakMemoryMb();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& input : cases) {
        const auto copy = archive.AddFileFrom("b/" + input.name, input.path, 64u << 20);
        EXPECT_FALSE(copy.added) << input.name;
        EXPECT_NE(copy.problem.find(input.path.string()), std::string::npos) << copy.problem;
        EXPECT_NE(copy.problem.find(HostileInputs::OwnFileWhy(input)), std::string::npos)
            << copy.problem;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 50);
    archive.Commit();
    // The archive path and secret are passed as $0 and $1; grep -c counts matching lines and exits
    // nonzero when there are none, so "|| true" keeps the zero count as the output.
    const auto bytes = ExternalTool::Run(
        "sh", {"-c", "gzip -dc \"$0\" | grep -c -a \"$1\" || true", target.string(), secret});
    EXPECT_EQ(bytes.output, "0\n");
}

TEST(CTarGzWriter, AnArchiveNotCommittedLeavesNothingAndKeepsTheOldFile) {
    TestPaths::ScopedTempDir dir;
    const auto target = dir.Path() / "b.tar.gz";
    std::ofstream(target) << "older bundle";
    {
        // The scope ends without Commit, so the destructor alone must discard the partial archive.
        CTarGzWriter archive(target, 0);
        archive.AddFile("b/x", std::string(100000, 'x'));
    }
    // Only the older bundle remains, with no temporary file beside it.
    EXPECT_EQ(FolderFileCount(dir.Path()), 1u);
    std::ifstream old(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "older bundle");
}

TEST(CTarGzWriter, RefusesWhatCannotBeWrittenWholeOrNotAtAll) {
    TestPaths::ScopedTempDir dir;
    for (const std::filesystem::path& target :
         {std::filesystem::path("/dev/null"), dir.Path(), dir.Path() / "no" / "b.tar.gz"}) {
        EXPECT_THROW(CTarGzWriter(target, 0), std::runtime_error) << target;
    }
    EXPECT_EQ(FolderFileCount(dir.Path()), 0u);
}

}  // namespace
