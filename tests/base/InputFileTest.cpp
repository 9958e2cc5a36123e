/*
 * Tests the whole-file reader CInputFile and the opener COwnFile against ordinary files and
 * hostile paths such as links, FIFOs and folders. CInputFile::Read returns a result whose status,
 * error, contents and owner are inspected; Open gives an Opened object holding a descriptor and
 * size for streaming, whose Outcome carries the error Read would give. A links mode chooses
 * whether symbolic links are followed, refused, or whether only the user's own file with one name
 * is accepted. COwnFile opens a path in one of four access modes and refuses any name that leads
 * elsewhere.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "base/CInputFile.h"
#include "base/COwnFile.h"
#include "support/HostileInputs.h"
#include "support/TestPaths.h"

namespace {

// Binary mode keeps every byte, CRs included, so contents compare exactly.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InputFile, ReadsARegularFileWholeAndTellsAMissingOne) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "text.ini";
    // The explicit length 8 keeps the embedded NUL that a C string would stop at; the read must
    // return all eight bytes.
    std::ofstream(path, std::ios::binary) << std::string("a=1\r\n\0b", 8);
    const auto read = CInputFile::Read(path, 100);
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(read.contents, std::string("a=1\r\n\0b", 8));

    const auto missing = CInputFile::Read(folder.Path() / "none", 100);
    EXPECT_EQ(missing.status, CInputFile::Status::Missing);
    EXPECT_NE(missing.error.find("none"), std::string::npos);
}

TEST(InputFile, CapIsExact) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "file";
    std::ofstream(path) << std::string(64, 'x');
    // The limit is inclusive: a 64-byte file passes a limit of 64 and is refused as too large at
    // 63.
    EXPECT_TRUE(CInputFile::Read(path, 64).Ok());
    const auto over = CInputFile::Read(path, 63);
    EXPECT_EQ(over.status, CInputFile::Status::Refused);
    EXPECT_NE(over.error.find("too large"), std::string::npos) << over.error;
}

// Every one is refused at once, naming the file and what it is, without reading it.
TEST(InputFile, RefusesWhatIsNoBoundedRegularFileQuickly) {
    TestPaths::ScopedTempDir folder;
    // Peak memory is sampled around the loop so that a growth of 50 MB or more reveals an input
    // that was read rather than refused.
    const long before = HostileInputs::PeakMemoryMb();
    for (const auto& input : HostileInputs::Make(folder.Path())) {
        const auto start = std::chrono::steady_clock::now();
        const auto read = CInputFile::Read(input.path, CInputFile::kFirmwareLimit);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << input.name;
        EXPECT_EQ(read.status, CInputFile::Status::Refused) << input.name;
        EXPECT_NE(read.error.find(input.path.string()), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(input.why), std::string::npos) << read.error;
        EXPECT_TRUE(read.contents.empty());
    }
    EXPECT_LT(HostileInputs::PeakMemoryMb() - before, 50);
}

TEST(InputFile, RefusesALinkWhereLinksAreNotFollowed) {
    TestPaths::ScopedTempDir folder;
    const auto target = folder.Path() / "target";
    std::ofstream(target) << "secret";
    const auto link = folder.Path() / "state.json";
    std::filesystem::create_symlink(target, link);
    // By default a symbolic link is followed to its target; Links::Refuse refuses the same path
    // and names the link in the reason.
    EXPECT_TRUE(CInputFile::Read(link, 100).Ok());
    const auto refused = CInputFile::Read(link, 100, CInputFile::Links::Refuse);
    EXPECT_EQ(refused.status, CInputFile::Status::Refused);
    EXPECT_NE(refused.error.find("symbolic link"), std::string::npos) << refused.error;
}

// In a folder others may plant in, only the user's own file with one name is read; the same
// file reached through its other name, through a link or as another user's is refused with
// the reason, and so is everything the plain reader refuses.
TEST(InputFile, OwnOnlyReadsNothingButTheUsersOwnFile) {
    TestPaths::ScopedTempDir folder;
    const auto own = folder.Path() / "state.json";
    std::ofstream(own) << "{}";
    const auto read = CInputFile::Read(own, 100, CInputFile::Links::OwnOnly);
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(read.contents, "{}");
    EXPECT_EQ(read.owner, ::geteuid());

    // The planted cases join the plain reader's hostile set, and OwnFileWhy gives the reason the
    // own-only mode must state for each.
    std::vector<HostileInputs::Case> cases = HostileInputs::Make(folder.Path());
    for (auto& planted : HostileInputs::MakePlanted(folder.Path(), "secret")) {
        cases.push_back(std::move(planted));
    }
    for (const auto& input : cases) {
        const auto start = std::chrono::steady_clock::now();
        const auto refused =
            CInputFile::Read(input.path, CInputFile::kSimStateLimit, CInputFile::Links::OwnOnly);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << input.name;
        EXPECT_EQ(refused.status, CInputFile::Status::Refused) << input.name;
        EXPECT_NE(refused.error.find(input.path.string() + ": "), std::string::npos)
            << refused.error;
        EXPECT_NE(refused.error.find(HostileInputs::OwnFileWhy(input)), std::string::npos)
            << refused.error;
        EXPECT_TRUE(refused.contents.empty()) << input.name;
        // Opened for streaming, the same file is refused the same way.
        const auto opened =
            CInputFile::Open(input.path, CInputFile::kSimStateLimit, CInputFile::Links::OwnOnly);
        EXPECT_FALSE(opened.Ok()) << input.name;
        // Open's error must equal Read's text, so streaming and whole reads report a refusal
        // alike.
        EXPECT_EQ(opened.Outcome().error, refused.error);
    }
}

TEST(InputFile, AnOpenedFileKeepsItsSizeAndDescriptor) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "trace.jsonl";
    std::ofstream(path) << "0123456789";
    CInputFile::Opened opened = CInputFile::Open(path, 100, CInputFile::Links::OwnOnly);
    ASSERT_TRUE(opened.Ok()) << opened.Outcome().error;
    EXPECT_EQ(opened.Size(), 10u);
    // After the move the source is no longer Ok, so one object holds the descriptor; pread of 4
    // bytes at offset 6 of 0123456789 gives 6789.
    const CInputFile::Opened moved = std::move(opened);
    EXPECT_FALSE(opened.Ok());
    char bytes[4] = {};
    EXPECT_EQ(::pread(moved.Descriptor(), bytes, 4, 6), 4);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    // Open applies the size limit as Read does: a 10-byte file under a limit of 9 is refused.
    EXPECT_EQ(CInputFile::Open(path, 9).Outcome().status, CInputFile::Status::Refused);
}

// A name in one of the tool's own folders that leads somewhere else is refused, and what it
// leads to keeps every byte.
TEST(OwnFile, RefusesLinksAndOtherNamesAndLeavesTheirTargetsAlone) {
    TestPaths::ScopedTempDir folder;
    const auto victim = folder.Path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    const auto symlink = folder.Path() / "lock";
    std::filesystem::create_symlink(victim, symlink);
    const auto hardlink = folder.Path() / "commands.log";
    std::filesystem::create_hard_link(victim, hardlink);
    const auto fifo = folder.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The folder's reason is empty, which every error contains, so for the folder only the path in
    // the error is really checked.
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {symlink, "symbolic link"}, {hardlink, "hard link"}, {fifo, "FIFO"}, {folder.Path(), ""}};
    // Every access mode is tried on every case, so no mode may write through a link or other name
    // to the victim.
    for (const auto access : {COwnFile::Access::ReadWrite, COwnFile::Access::Append,
                              COwnFile::Access::Replace, COwnFile::Access::CreateNew}) {
        for (const auto& [path, why] : cases) {
            COwnFile file(path, access);
            EXPECT_FALSE(file.IsOpen()) << path;
            EXPECT_NE(file.Error().find(path.string()), std::string::npos) << file.Error();
            // A new file's name is simply taken; the others say what stands there.
            const std::string expected = access == COwnFile::Access::CreateNew ? "exists" : why;
            EXPECT_NE(file.Error().find(expected), std::string::npos) << file.Error();
        }
    }
    // After all sixteen refused attempts the target still holds its original bytes.
    EXPECT_EQ(ReadAll(victim), "keep me");
}

TEST(OwnFile, CreatesAppendsAndReplacesItsOwnFile) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "commands.log";
    {
        // The mode 0600 is given only when creating; the second Append passes none, and the stat
        // below checks the bits are still 0600.
        COwnFile file(path, COwnFile::Access::Append, 0600);
        ASSERT_TRUE(file.IsOpen()) << file.Error();
        EXPECT_TRUE(file.WriteAll("one\n", 4));
    }
    {
        COwnFile file(path, COwnFile::Access::Append);
        EXPECT_TRUE(file.WriteAll("two\n", 4));
    }
    EXPECT_EQ(ReadAll(path), "one\ntwo\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    {
        // Replace empties the file before writing, so only new remains; CreateNew then fails
        // because the name exists.
        COwnFile file(path, COwnFile::Access::Replace);
        ASSERT_TRUE(file.IsOpen()) << file.Error();
        EXPECT_TRUE(file.WriteAll("new", 3));
    }
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_FALSE(COwnFile(path, COwnFile::Access::CreateNew).IsOpen());
}

}  // namespace
