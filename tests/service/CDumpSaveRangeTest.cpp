/*
 * Tests CDumpSaveRange, which turns two address texts into an ordered range and a file name. It
 * then saves that range through a Reader callback in pieces, handing the bytes to a writer and
 * reporting progress. FakeMemory fills each buffer with the low bytes of its addresses and records
 * each read's address and size.
 */
#include "service/CDumpSaveRange.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Scanner memory whose byte at address a is the low byte of a; records every read.
struct FakeMemory {
    std::vector<std::pair<std::uint32_t, std::size_t>> reads;
    // When set, the read with this index throws before recording or filling anything; -1 never
    // matches.
    int failAtRead = -1;

    CDumpSaveRange::Reader Reader() {
        return [this](std::uint32_t address, CMsgBuffer& buffer) {
            if (static_cast<int>(reads.size()) == failAtRead) {
                throw std::runtime_error("read failed");
            }
            reads.emplace_back(address, buffer.Size());
            for (std::size_t i = 0; i < buffer.Size(); ++i) {
                buffer[i] = static_cast<Byte>(address + i);
            }
        };
    }
};

TEST(CDumpSaveRange, OrdersTheAddressesAndNamesTheFile) {
    // Both texts parse as hex, with or without a 0x prefix and an h suffix, and the smaller value
    // becomes the start.
    const auto range = CDumpSaveRange::FromTexts("2000", "0x1000h");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Start(), 0x1000u);
    EXPECT_EQ(range->End(), 0x2000u);
    // Each address is written as eight hex digits.
    EXPECT_EQ(range->FileName(), "00001000_00002000.dat");
    EXPECT_FALSE(CDumpSaveRange::FromTexts("", "10"));
    EXPECT_FALSE(CDumpSaveRange::FromTexts("10", "xyz"));
}

TEST(CDumpSaveRange, ReadsRoundedPiecesAndKeepsExactlyTheRange) {
    FakeMemory memory;
    std::vector<Byte> file;
    std::vector<std::uint64_t> progress;
    CDumpSaveRange(0x1000, 0x1000 + 300)
        .Save(
            memory.Reader(),
            [&](std::span<const Byte> b) { file.insert(file.end(), b.begin(), b.end()); },
            [&](std::uint64_t done, std::uint64_t total) {
                EXPECT_EQ(total, 300u);
                progress.push_back(done);
            });
    using Read = std::pair<std::uint32_t, std::size_t>;
    // 300 bytes take a full 256-byte read and then 44 bytes read as 64, so the last piece is
    // enlarged while only 300 bytes reach the file.
    EXPECT_EQ(memory.reads, (std::vector<Read>{{0x1000, 256}, {0x1100, 64}}));
    ASSERT_EQ(file.size(), 300u);
    for (std::size_t i = 0; i < file.size(); ++i) {
        ASSERT_EQ(file[i], static_cast<Byte>(0x1000 + i));
    }
    // Progress counts delivered bytes, not read bytes: 256, then 300 rather than 320.
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{256, 300}));
}

TEST(CDumpSaveRange, AnEmptyRangeReadsNothing) {
    FakeMemory memory;
    bool wrote = false;
    // Equal start and end form an empty range, and the progress callback can be left out.
    CDumpSaveRange(0x1000, 0x1000).Save(memory.Reader(), [&](std::span<const Byte>) {
        wrote = true;
    });
    EXPECT_TRUE(memory.reads.empty());
    EXPECT_FALSE(wrote);
}

TEST(CDumpSaveRange, AFailingReadStopsAfterTheBytesAlreadyDelivered) {
    FakeMemory memory;
    memory.failAtRead = 1;
    std::size_t written = 0;
    EXPECT_THROW(CDumpSaveRange(0, 1000).Save(
                     memory.Reader(), [&](std::span<const Byte> b) { written += b.size(); }),
                 std::runtime_error);
    // The first 256 bytes were written before the second read threw, and the exception reaches the
    // caller.
    EXPECT_EQ(written, 256u);
}

TEST(CDumpSaveRange, ARangeAtTheTopOfTheAddressSpaceDoesNotWrap) {
    FakeMemory memory;
    std::size_t written = 0;
    // The constructor orders its bounds, so the range runs from FFFFFEF0h up to FFFFFFFFh, and
    // FFFFFFFFh - FFFFFEF0h = 10Fh bytes are written.
    CDumpSaveRange(0xFFFFFFFF, 0xFFFFFEF0).Save(memory.Reader(), [&](std::span<const Byte> b) {
        written += b.size();
    });
    EXPECT_EQ(written, 0x10Fu);
    ASSERT_EQ(memory.reads.size(), 2u);
    EXPECT_EQ(memory.reads[1].first, 0xFFFFFFF0u);
    // After 256 bytes, 15 remain; they are read as 32 bytes from FFFFFFF0h, and the address does
    // not wrap to 0.
    EXPECT_EQ(memory.reads[1].second, 32u);
}

}  // namespace
