/*
 * Tests the chunked image read, the page-information read and the memory read and write helpers
 * against a ScriptedTransport. The transport plays back queued full replies, short replies, sense
 * errors or thrown errors in order, and it logs each exchange. ReadImagePage keeps requesting
 * chunks and hands each one to a sink until a reply comes back short. The single-chunk and
 * page-information variants instead return whether their reply ended the page. Any error other
 * than a short reply reaches the caller, and memory addresses and values travel most significant
 * byte first.
 */
#include "commands/PageRead.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "commands/Commands.h"
#include "commands/MemoryAccess.h"
#include "support/ScriptedTransport.h"

namespace {

// A full reply in these tests carries exactly this many bytes, so a reply of this size means more
// of the page follows.
constexpr std::size_t kChunk = commands::kImageChunkSize;

// Collects what the page read hands on.
struct ChunkCollector {
    // Chunks are kept in the order the sink received them, so the tests can index them to check
    // both count and content.
    std::vector<std::unique_ptr<CMsgBuffer>> chunks;
    commands::ImageChunkSink Sink() {
        // The lambda captures this, so the collector must outlive every call that uses the
        // returned sink.
        return [this](std::unique_ptr<CMsgBuffer> chunk) { chunks.push_back(std::move(chunk)); };
    }
};

std::vector<Byte> Pattern(std::size_t size, Byte seed) {
    std::vector<Byte> bytes(size);
    // Counts up from seed, e.g. Pattern(3, 7) gives 7, 8, 9, so each scripted reply can be told
    // apart from the others.
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

TEST(ReadImagePage, AnExactChunkIsFollowedByAnEmptyFinalChunk) {
    ScriptedTransport transport;
    transport.Expect(commands::ReadImageChunk()).Reply(Pattern(kChunk, 1));
    // A zero-byte short reply is not dropped: it still reaches the sink as an empty final chunk.
    transport.Expect(commands::ReadImageChunk()).ReplyShort({});
    ChunkCollector collector;

    EXPECT_TRUE(commands::ReadImagePage(transport, collector.Sink()));

    ASSERT_EQ(collector.chunks.size(), 2u);
    EXPECT_EQ(collector.chunks[0]->Vector(), Pattern(kChunk, 1));
    EXPECT_TRUE(collector.chunks[1]->Empty());
    EXPECT_TRUE(transport.ScriptDone());
}

TEST(ReadImagePage, AShortLastChunkIsCutByTheResidue) {
    ScriptedTransport transport;
    // Two full chunks and then a 1000-byte short reply; the residue trims the last chunk to 1000
    // bytes, not kChunk.
    transport.Next().Reply(Pattern(kChunk, 0)).Times(2);
    transport.Next().ReplyShort(Pattern(1000, 7));
    ChunkCollector collector;

    EXPECT_TRUE(commands::ReadImagePage(transport, collector.Sink()));

    ASSERT_EQ(collector.chunks.size(), 3u);
    EXPECT_EQ(collector.chunks[0]->Size(), kChunk);
    EXPECT_EQ(collector.chunks[1]->Size(), kChunk);
    EXPECT_EQ(collector.chunks[2]->Vector(), Pattern(1000, 7));
    // Every request, including the one answered short, must use the same command block; the last
    // chunk gets no special request.
    for (const auto& exchange : transport.Log()) {
        EXPECT_EQ(exchange.cdb, commands::ReadImageChunk().Vector());
    }
}

TEST(ReadImagePage, AResidueBeyondTheRequestGivesAnEmptyChunk) {
    ScriptedTransport transport;
    // The residue here is larger than any request, so subtracting it must not underflow into a
    // huge chunk; the result is one empty chunk and a finished page.
    transport.Next().Throw(CCmdError::FromSense(ScriptedTransport::MakeSense(0, 0, 0, 0xFFFFFFFF)));
    ChunkCollector collector;
    EXPECT_TRUE(commands::ReadImagePage(transport, collector.Sink()));
    ASSERT_EQ(collector.chunks.size(), 1u);
    EXPECT_TRUE(collector.chunks[0]->Empty());
}

TEST(ReadImagePage, AnOtherErrorIsPassedOnWithoutThePageDone) {
    ScriptedTransport transport;
    transport.Next().Reply(Pattern(kChunk, 3));
    transport.Next().Sense(3, 0x80, 0x00);  // paper jam
    ChunkCollector collector;
    bool pageDone = false;

    try {
        // If the call throws, the assignment never happens and pageDone stays false.
        pageDone = commands::ReadImagePage(transport, collector.Sink());
        FAIL() << "the jam was swallowed";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(3, 0x80, 0x00));
    }
    EXPECT_FALSE(pageDone);
    // What was read before the failure has been handed on; the failed chunk has not.
    ASSERT_EQ(collector.chunks.size(), 1u);
    EXPECT_EQ(collector.chunks[0]->Size(), kChunk);
}

TEST(ReadImageChunk, OneChunkAnswersWhetherItEndedThePage) {
    ScriptedTransport transport;
    transport.Next().Reply(Pattern(kChunk, 5));
    transport.Next().ReplyShort(Pattern(20, 9));
    // Starting at size 4 shows that the call resizes the buffer to what was received, up to kChunk
    // and then down to 20.
    CMsgBuffer chunk(4);
    // False means the chunk came back full and the page goes on; the 20-byte short reply that
    // follows returns true.
    EXPECT_FALSE(commands::ReadImageChunkWithResidue(transport, chunk));
    EXPECT_EQ(chunk.Vector(), Pattern(kChunk, 5));
    EXPECT_TRUE(commands::ReadImageChunkWithResidue(transport, chunk));
    EXPECT_EQ(chunk.Vector(), Pattern(20, 9));
}

// bytesSent is what the scripted reply carries, shortAnswer picks between a plain reply and one
// reported with a residue, and pageDone is the expected return.
struct PageInformationCase {
    const char* name;
    std::size_t bytesSent;
    bool shortAnswer;
    bool pageDone;
};

class PageInformationTest : public testing::TestWithParam<PageInformationCase> {};

TEST_P(PageInformationTest, TheResidueCutsThePageAndMarksItDone) {
    const PageInformationCase& c = GetParam();
    ScriptedTransport transport;
    auto& step = transport.Expect(commands::ReadPageInformation());
    if (c.shortAnswer) {
        step.ReplyShort(Pattern(c.bytesSent, 0x10));
    } else {
        step.Reply(Pattern(c.bytesSent, 0x10));
    }
    // Size 3 differs from every case's byte count, so the vector check proves the buffer was
    // resized.
    CMsgBuffer page(3);

    EXPECT_EQ(commands::ReadPageInformationWithResidue(transport, page), c.pageDone);
    EXPECT_EQ(page.Vector(), Pattern(c.bytesSent, 0x10));
}

// A full 16-byte answer leaves the page open; any answer with a residue ends it, even one with no
// bytes at all.
INSTANTIATE_TEST_SUITE_P(PageInformation, PageInformationTest,
                         testing::Values(PageInformationCase{"Full", 16, false, false},
                                         PageInformationCase{"Short", 10, true, true},
                                         PageInformationCase{"Nothing", 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPageInformation, AnOtherErrorIsPassedOn) {
    ScriptedTransport transport;
    // A sense error that is not a residue must not be mistaken for the end of the page.
    transport.Next().Sense(5, 0x2C, 0x00);
    CMsgBuffer page;
    EXPECT_THROW(commands::ReadPageInformationWithResidue(transport, page), CCmdError);
}

TEST(MemoryAccess, ALongIsAddressedAndAssembledMostSignificantFirst) {
    ScriptedTransport transport;
    // Bytes 2 to 5 carry the address 00123456h big-endian and bytes 6 to 8 carry the length 4; the
    // reply DEh ADh BEh EFh assembles to DEADBEEFh.
    transport.Expect(std::vector<Byte>{0x3B, 0, 0x00, 0x12, 0x34, 0x56, 0, 0, 4, 0})
        .Reply({0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(commands::ReadMemoryValue(transport, 0x00123456, commands::MemoryWidth::kLong),
              0xDEADBEEFu);
}

TEST(MemoryAccess, WritesStoreTheValueMostSignificantFirst) {
    struct Case {
        commands::MemoryWidth width;
        std::vector<Byte> sent;
    };
    // Writing 01020304h at a narrower width keeps its low-order bytes: a byte sends 04h and a word
    // sends 03h 04h.
    const Case cases[] = {
        {commands::MemoryWidth::kByte, {0x04}},
        {commands::MemoryWidth::kWord, {0x03, 0x04}},
        {commands::MemoryWidth::kLong, {0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case& c : cases) {
        ScriptedTransport transport;
        commands::WriteMemoryValue(transport, 0xA0000000, c.width, 0x01020304);
        const auto log = transport.Log();
        ASSERT_EQ(log.size(), 1u);
        // The block's transfer length must match the bytes sent, so it follows the width and not
        // the value.
        EXPECT_EQ(log[0].cdb, commands::WriteMemory(0xA0000000, c.sent.size()).Vector());
        EXPECT_EQ(log[0].dataOut, c.sent);
    }
}

TEST(MemoryAccess, AWordReadAsksForTwoBytes) {
    ScriptedTransport transport;
    // The scripted step is keyed to ReadMemory(0x10, 2), so a word read asks for exactly two
    // bytes; 12h 34h assemble to 1234h.
    transport.Expect(commands::ReadMemory(0x10, 2)).Reply({0x12, 0x34});
    EXPECT_EQ(commands::ReadMemoryValue(transport, 0x10, commands::MemoryWidth::kWord), 0x1234u);
}

}  // namespace
