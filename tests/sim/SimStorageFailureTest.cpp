#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "SimRig.h"
#include "sim/SimReply.h"

namespace {

using Bytes = std::vector<Byte>;

TEST(SimStorage, ChangeThatCannotBeStoredFailsAsAnEepromError) {
    SimRig rig;
    // Something in the way of the state file: the rename that stores it must fail.
    std::filesystem::remove(rig.Dir() / "state.json");
    std::filesystem::create_directories(rig.Dir() / "state.json" / "blocked");

    const auto write = rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x81, 0x00});
    EXPECT_TRUE(write.Is(4, 0x80));
    EXPECT_EQ(SimReply::Get32(rig.In({0x1C, 0, 0, 0, 8, 0}, 8).data, 4), 0x0E86u);
    // Reads that change nothing are not affected.
    EXPECT_TRUE(rig.In({0x12, 0, 0, 0, 36, 0}, 36).result.good);
}

// A flash block that cannot be stored must not take REQUEST SENSE down with it: the host
// asks for the sense of the failed write and must learn that it was the EEPROM.
TEST(SimStorage, SenseStillReportsAFlashBlockThatCouldNotBeStored) {
    SimRig rig;
    std::filesystem::create_directories(rig.Dir() / "flash-01.bin" / "blocked");
    const auto write = rig.Out({0x2D, 0, 0x10, 0, 0, 0, 0, 0, 4, 0}, {0, 0, 0, 0});
    EXPECT_TRUE(write.Is(4, 0x80));

    const auto sense = rig.In({0x03, 0, 0, 0, 14, 0}, 14);
    ASSERT_TRUE(sense.result.good);
    EXPECT_EQ(sense.data[2] & 0x0F, 4);
    EXPECT_EQ(sense.data[12], 0x80);
    EXPECT_EQ(SimReply::Get32(rig.In({0x1C, 0, 0, 0, 8, 0}, 8).data, 4), 0x0E86u);
    // Later changes elsewhere are stored as before.
    EXPECT_TRUE(rig.Out({0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0}, {0x81, 0x00}).result.good);
}

// A block file of the wrong size or kind is a damaged state, reported when the scanner is
// opened; an oversized one is not read into memory (the 2 GiB file here is sparse).
TEST(SimStorage, DamagedFlashBlockFilesAreReportedWhenOpened) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"cut short",
         [](const std::filesystem::path& file) { std::ofstream(file) << std::string(100, 'x'); },
         "100 bytes where the flash block holds 65536"},
        {"oversized",
         [](const std::filesystem::path& file) {
             std::ofstream(file).close();
             std::filesystem::resize_file(file, std::uintmax_t{2} << 30);
         },
         "2147483648 bytes"},
        {"a folder",
         [](const std::filesystem::path& file) { std::filesystem::create_directories(file); },
         "not a regular file"},
        // Even one of the right size: the folder is the simulator's own, and a link there
        // was planted.
        {"a link",
         [](const std::filesystem::path& file) {
             const auto elsewhere = file.parent_path() / "elsewhere.bin";
             std::ofstream(elsewhere) << std::string(65536, 'x');
             std::filesystem::create_symlink(elsewhere, file);
         },
         "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        c.damage(rig.Dir() / "flash-01.bin");
        try {
            rig.Restart();
            ADD_FAILURE() << "a damaged block file must be reported";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("flash-01.bin is damaged"), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

TEST(SimStorage, AFolderThatCannotBeUsedIsRefusedAtOnce) {
    EXPECT_THROW(CSimScanner(std::filesystem::path()), std::runtime_error);

    TestPaths::ScopedTempDir folder;
    std::filesystem::create_directories(folder.Path() / "lock");
    try {
        CSimScanner scanner(folder.Path());
        ADD_FAILURE() << "a lock that is a folder must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("lock"), std::string::npos) << e.what();
    }

    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    TestPaths::ScopedTempDir readOnly;
    std::filesystem::permissions(
        readOnly.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(CSimScanner scanner(readOnly.Path()), std::runtime_error);
    std::filesystem::permissions(readOnly.Path(), std::filesystem::perms::owner_all);
}

}  // namespace
