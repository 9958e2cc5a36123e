/*
 * Drives CScanEngine end to end against PageHost, which records the set-up calls the engine makes
 * and serves a planted raw page through a ScriptedTransport. The tests check the decoded image,
 * the client's settings, the engine's queues and the read counts. PlantPage packs random front and
 * back lines the way the simulated sensor lays them out, so the decoded page can be compared byte
 * for byte. ScanOnePage runs the order the engine needs: Start, ScanRequest, CollectPage, Stop.
 * The last tests call CScanEngine::ReadDataBlock and CStripDecoder directly on scripted replies
 * and hand-built buffers.
 */
#include "scan/CScanEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "scan/CMessageEnd.h"
#include "scan/CMessageImage.h"
#include "scan/CMessagePageEnd.h"
#include "scan/CMessageString.h"
#include "scan/CSegmentLayout.h"
#include "scan/CStripDecoder.h"
#include "sim/CRawLinePacker.h"
#include "sim/CSimSensorSegments.h"
#include "support/ScriptedTransport.h"

namespace {

constexpr int kWidth = 5616;  // type 0/1 sensor, 600 dpi: one side's raw line
// Both sides at one byte a pixel: 2 × 5616 = 11232 bytes per raw line.
constexpr std::size_t kLineBytes = 2 * kWidth;

// The scanner object as the engine sees it: set-up commands are recorded, image data comes
// from a page served in chunks with the residue of the last one reported as a short read.
class PageHost : public CScanEngineHost {
public:
    // Sets up a duplex 8-bit gray scan at 600 dpi over the full width. Every command whose CDB
    // starts 0x28 with 0 in byte 2 is answered by ServeChunk; set-up calls are only recorded.
    PageHost() {
        settings.xResolution = 600;
        settings.yResolution = 600;
        settings.baseResolutionX = 600;
        settings.baseResolutionY = 600;
        settings.maxWidth = kWidth;
        settings.maxLength = 7000;
        settings.bitsPerSample = 8;
        settings.samplesPerPixel = 1;
        settings.duplex = 1;
        settings.SetWidth(kWidth);
        transport
            .Always(
                [](const ScriptedTransport::Exchange& e) {
                    return e.cdb[0] == 0x28 && e.cdb[2] == 0x00;
                },
                "image data")
            .Do([this](const ScriptedTransport::Exchange& e, std::span<Byte> in) {
                ServeChunk(e, in);
            });
    }

    CCommandObject& ScanTransport() override { return transport; }
    CSetting& ScanSettings() override { return settings; }
    int ScanSensorType() const override { return sensorType; }
    void DefineScanMode() override { Record("mode"); }
    void SetWindow(int side) override { Record("window" + std::to_string(side)); }
    void SendAdjustmentData() override { Record("adjust"); }
    void Scan() override { Record("scan"); }

    void Record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }

    // Runs on the engine's reading thread, hence the lock. It copies as much of the page as is
    // left and fits. When that is less than asked, it reports the shortfall as the information of
    // a key-0 sense: with 149,248 bytes left of a 1,048,576-byte request, the residue is 899,328.
    void ServeChunk(const ScriptedTransport::Exchange& e, std::span<Byte> in) {
        std::lock_guard lock(mutex);
        ++reads;
        if (engine != nullptr) {
            // Sampled before this read's bytes are served, so it shows what the decoder had not
            // yet taken.
            mostQueued = std::max(mostQueued, engine->RawDataQueue().QueuedBytes());
        }
        // The chosen read fails with the scripted sense 3/0x80/0x01 before any bytes are copied.
        if (failOnRead == reads) {
            throw CCmdError::FromSense(ScriptedTransport::MakeSense(3, 0x80, 0x01));
        }
        const std::size_t given = std::min(in.size(), page.size() - served);
        std::copy_n(page.begin() + static_cast<std::ptrdiff_t>(served), given, in.begin());
        served += given;
        // A page ending exactly at a block end makes the next read copy nothing and report its
        // whole length as residue.
        if (given < e.length) {
            throw CCmdError::FromSense(ScriptedTransport::MakeSense(
                0, 0, 0, static_cast<std::uint32_t>(e.length - given)));
        }
    }

    ScriptedTransport transport;
    CSetting settings;
    int sensorType = 0;
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<Byte> page;
    std::size_t served = 0;
    int reads = 0;
    // Read number at which ServeChunk throws; 0 never matches because reads counts from 1.
    int failOnRead = 0;
    // When set, the most raw bytes waiting for the decoder at any read.
    CScanEngine* engine = nullptr;
    std::size_t mostQueued = 0;
};

struct PlantedPage {
    std::vector<std::vector<Byte>> front, back;
    std::vector<Byte> raw;
};

// Seeded with 42 so every run plants the same bytes. Each line gets random image cells for both
// sides, packed by CRawLinePacker into one 11232-byte raw line. The unpacked cells are kept to
// check the decoder's output against.
PlantedPage PlantPage(int lines, int sensorType) {
    const CSimSensorSegments sensor = CSimSensorSegments::For(sensorType, 600);
    std::mt19937 random(42);
    PlantedPage page;
    page.raw.resize(static_cast<std::size_t>(lines) * kLineBytes);
    for (int y = 0; y < lines; ++y) {
        std::vector<Byte> front(
            static_cast<std::size_t>(CSimSensorSegments::ImageCells(sensor.Front())));
        std::vector<Byte> back(
            static_cast<std::size_t>(CSimSensorSegments::ImageCells(sensor.Back())));
        for (auto& b : front) b = static_cast<Byte>(random());
        for (auto& b : back) b = static_cast<Byte>(random());
        CRawLinePacker::PackInterleaved8(sensor, kWidth, true, front, back, 0x10,
                                         page.raw.data() + static_cast<std::size_t>(y) * kLineBytes,
                                         kLineBytes);
        page.front.push_back(std::move(front));
        page.back.push_back(std::move(back));
    }
    return page;
}

// Item and value pairs sent with the scan request; the reference-mode test replaces them with item
// 11 set to 253.
const std::vector<tagMESSAGELONG> kSheetItems{{11, 0}, {2, 600}, {3, 600}, {4, -1}, {5, 200},
                                              {6, 0},  {7, 0},   {8, 8},   {9, 1}};

// One page through the engine from start to stop, as a window scans a sheet; the client's
// record hears the page's announcements.
std::unique_ptr<CImage> ScanOnePage(CScanEngine& engine, CSetting& client,
                                    const std::vector<tagMESSAGELONG>& items = kSheetItems) {
    engine.Start();
    engine.ScanRequest(items);
    // Blocks until the page is assembled, or throws the error that ended it, as the failure tests
    // below rely on.
    std::unique_ptr<CImage> image = engine.CollectPage(client);
    engine.Stop();
    return image;
}

}  // namespace

TEST(ScanEngineTest, PageAcrossBlocksWithPartialLinesComesOutAsPlanted) {
    PageHost host;
    const int lines = 200;  // about 2.1 MiB: lines straddle both block boundaries
    const PlantedPage planted = PlantPage(lines, 0);
    host.page = planted.raw;

    CScanEngine engine(host);
    CSetting client;
    const std::unique_ptr<CImage> image = ScanOnePage(engine, client);

    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2 * kWidth);
    EXPECT_EQ(image->height, lines);
    EXPECT_EQ(image->bytesPerLine, static_cast<int>(kLineBytes));
    for (int y = 0; y < lines; ++y) {
        const Byte* line = image->Line(y);
        ASSERT_TRUE(std::equal(planted.front[static_cast<std::size_t>(y)].begin(),
                               planted.front[static_cast<std::size_t>(y)].end(), line))
            << "front of line " << y;
        ASSERT_TRUE(std::equal(planted.back[static_cast<std::size_t>(y)].begin(),
                               planted.back[static_cast<std::size_t>(y)].end(), line + kWidth))
            << "back of line " << y;
    }
    // 200 × 11232 = 2,246,400 bytes: two full blocks of 1,048,576 and a short third read of
    // 149,248.
    EXPECT_EQ(host.reads, 3);
    // Both sides get a window, 0 then 1, between the mode and the scan; no adjustment data is sent
    // in this mode.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"mode", "window0", "window1", "scan"}));
    // The client's record heard the announcements on the way.
    EXPECT_EQ(client.bytesPerLine, static_cast<int>(kLineBytes));
    EXPECT_EQ(client.width, kWidth);
    EXPECT_EQ(client.length, 200);
    EXPECT_EQ(client.xResolution, 600);
    EXPECT_FALSE(engine.Busy());
    EXPECT_TRUE(engine.ImageQueue().IsEmpty());
    EXPECT_TRUE(engine.NoticeQueue().IsEmpty());
    // The page information is read once after the page.
    const auto blocks = host.transport.Blocks();
    EXPECT_EQ(blocks.back(), commands::ReadPageInformation().Vector());
}

// An adjustment posts its texts between its scans; its window takes them when its timer
// comes, which on a busy computer may be after the next scan has ended.
TEST(ScanEngineTest, StopLeavesTheProgressTextsForTheWindowToTake) {
    PageHost host;
    host.page = PlantPage(3, 0).raw;
    CMessageQueue progress;
    CScanEngine engine(host, &progress);
    // Posted before the scan; Stop must leave it queued for the window to take.
    progress.PutProgressText("Left: top 49, bottom 58");
    CSetting client;
    ASSERT_NE(ScanOnePage(engine, client), nullptr);
    EXPECT_TRUE(engine.ImageQueue().IsEmpty());
    const std::unique_ptr<CMessage> left = progress.Get(false);
    const auto* text = dynamic_cast<const CMessageString*>(left.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "Left: top 49, bottom 58");
    EXPECT_TRUE(progress.IsEmpty());
}

TEST(ScanEngineTest, ReferenceModeSendsAdjustmentDataBeforeScanAndPassesItem12) {
    PageHost host;
    host.settings.item12Value = 77;
    host.page = PlantPage(3, 0).raw;
    CScanEngine engine(host);
    CSetting client;
    // Item 11 at 253 makes the engine send adjustment data after the windows and before the scan.
    // The host's item12Value reaches the client's record.
    const std::unique_ptr<CImage> image = ScanOnePage(engine, client, {{11, 253}});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"mode", "window0", "window1", "adjust", "scan"}));
    EXPECT_EQ(client.item12Value, 77);
    EXPECT_EQ(client.acquisitionMode, 253);
}

TEST(ScanEngineTest, PartialLastLineIsReportedAndLeftOut) {
    PageHost host;
    host.page = PlantPage(4, 0).raw;
    // Four lines less 100 bytes: three whole lines and 11232 − 100 = 11132 bytes of a fourth, the
    // size the notice reports.
    host.page.resize(host.page.size() - 100);
    CScanEngine engine(host);
    CSetting client;
    const std::unique_ptr<CImage> image = ScanOnePage(engine, client);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->height, 3);
    const auto notice = engine.NoticeQueue().Get(false);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(static_cast<const CMessageString&>(*notice).Text(), "pData->GetSize() = 11132");
}

TEST(ScanEngineTest, PageOfExactlyOneBlockEndsWithAnEmptyShortRead) {
    PageHost host;
    // One block of 1,048,576 bytes is 1024 simplex lines of 1024 bytes. The first read fills the
    // block; the second finds nothing left and is a zero-byte short read, so two reads in all.
    host.page.assign(CScanEngine::kBlockSize, 0x55);
    host.settings.duplex = 0;
    host.settings.width = 1024;  // simplex 8-bit: 1024 bytes a line, 1024 lines
    CScanEngine engine(host);
    CSetting client;
    const std::unique_ptr<CImage> image = ScanOnePage(engine, client, {});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(host.reads, 2);
    EXPECT_EQ(image->height, 1024);
}

TEST(ScanEngineTest, ScannerErrorDuringThePageReachesTheClientAndTheEngineStops) {
    PageHost host;
    host.page = PlantPage(150, 0).raw;
    // 150 lines are 1,684,800 bytes, more than a block, so a second read happens and fails
    // mid-page.
    host.failOnRead = 2;
    CScanEngine engine(host);
    engine.Start();
    engine.ScanRequest(kSheetItems);
    CSetting client;
    try {
        engine.CollectPage(client);
        FAIL() << "the jam was not passed on";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(3, 0x80, 0x01));
    }
    engine.Stop();
    EXPECT_FALSE(engine.Busy());
    // After the failure and Stop, no request, raw data or image is left behind.
    EXPECT_TRUE(engine.RequestQueue().IsEmpty());
    EXPECT_TRUE(engine.RawDataQueue().IsEmpty());
    EXPECT_TRUE(engine.ImageQueue().IsEmpty());
}

// When the decoder could not convert a block (it ran out of memory), its lines are missing
// from the page: the client gets the reason, not a page with a gap in it.
TEST(ScanEngineTest, APageThatLostAStripIsAnErrorNotAShortPage) {
    for (const bool lostFirst : {false, true}) {
        SCOPED_TRACE(lostFirst ? "first strip lost" : "middle strip lost");
        PageHost host;
        CScanEngine engine(host);
        auto strip = [] {
            auto image = std::make_unique<CMessageImage>();
            EXPECT_TRUE(image->Create(8, 8, 4, 8, 1, CImage::kLineSequential));
            return image;
        };
        // Feeds the image queue directly, without Start: a decoder error where a strip should be,
        // then a strip, page end and end. With lostFirst the error comes before any strip.
        CMessageQueue& queue = engine.ImageQueue();
        if (!lostFirst) {
            queue.Put(strip());
        }
        queue.Put(std::make_unique<CCmdError>("Not enough memory."));
        queue.Put(strip());
        queue.Put(std::make_unique<CMessagePageEnd>());
        queue.Put(std::make_unique<CMessageEnd>());
        CSetting client;
        try {
            engine.CollectPage(client);
            FAIL() << "a page with a gap passed for the scan";
        } catch (const CCmdError& error) {
            EXPECT_EQ(error.Message(), "Not enough memory.");
        }
    }
}

// A transport faster than the decoder must not pile the raw page up in memory: the reader
// waits while the decoder is that many blocks behind.
TEST(ScanEngineTest, TheReaderStaysAFewBlocksAheadOfTheDecoder) {
    PageHost host;
    // 11232 × 94 = 1,055,808 bytes, a little over one block, so the page is 40 such runs: 3760
    // lines, about 40 blocks.
    host.page.assign(40 * kLineBytes * 94, 0x5A);  // about 40 MiB
    CScanEngine engine(host);
    // Set after construction so ServeChunk can sample the raw queue at every read.
    host.engine = &engine;
    CSetting client;
    const std::unique_ptr<CImage> image = ScanOnePage(engine, client);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->height, 40 * 94);
    // At every read, the raw queue held no more than kBlocksAhead blocks.
    EXPECT_LE(host.mostQueued, CScanEngine::kBlocksAhead * CScanEngine::kBlockSize);
}

TEST(ScanEngineTest, SetUpFailureEndsTheRunWithTheError) {
    struct FailingHost : PageHost {
        void SetWindow(int) override {
            // Fails the first window, before the scan command, so no image data is ever read.
            throw CCmdError::FromSense(ScriptedTransport::MakeSense(5, 0x24, 0));
        }
    } host;
    CScanEngine engine(host);
    engine.Start();
    engine.ScanRequest(kSheetItems);
    CSetting client;
    EXPECT_THROW(engine.CollectPage(client), CCmdError);
    engine.Stop();
    EXPECT_EQ(host.reads, 0);
}

TEST(ScanEngineTest, EndWithoutStartGivesNoImage) {
    PageHost host;
    CScanEngine engine(host);
    engine.Start();
    // An end request with no scan request before it.
    engine.RequestQueue().Put(std::make_unique<CMessageEnd>());
    CSetting client;
    EXPECT_EQ(engine.CollectPage(client), nullptr);
    engine.Stop();
    EXPECT_EQ(host.calls.size(), 0u);
}

TEST(ScanEngineTest, DestroyingAnEngineWaitingForItsRequestDoesNotHang) {
    PageHost host;
    auto engine = std::make_unique<CScanEngine>(host);
    engine->Start();
    EXPECT_TRUE(engine->Busy());
    // The engine's thread is waiting for a request; destruction must wake it and return.
    engine.reset();
}

TEST(ScanEngineReadTest, DataBlockResidueHandling) {
    ScriptedTransport transport;
    // Three scripted replies: a full block, a short block of 4096 bytes whose residue is 0x100000
    // − 0x1000 = 0xFF000, and a failure.
    transport.Next().Succeed();
    transport.Next().ReplyShort(std::vector<Byte>(4096, 1));  // information 000FF000h
    transport.Next().Sense(3, 0x80, 0x01);

    bool complete = false;
    auto full = CScanEngine::ReadDataBlock(transport, complete);
    EXPECT_EQ(full->Size(), 1048576u);
    EXPECT_FALSE(complete);

    auto last = CScanEngine::ReadDataBlock(transport, complete);
    EXPECT_EQ(last->Size(), 4096u);
    EXPECT_TRUE(complete);

    // Reset so the test can see that the failing read leaves the flag false.
    complete = false;
    EXPECT_THROW(CScanEngine::ReadDataBlock(transport, complete), CCmdError);
    EXPECT_FALSE(complete);
    // The read asks for 0x100000 = 1,048,576 bytes in CDB bytes 6 to 8.
    EXPECT_EQ(transport.Blocks().at(0), (std::vector<Byte>{0x28, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}));
}

TEST(StripDecoderTest, WholeLinesAreConvertedAndThePartialLineIsCarried) {
    CSetting settings;
    settings.xResolution = 600;
    settings.yResolution = 600;
    settings.duplex = 1;
    settings.bitsPerSample = 8;
    settings.samplesPerPixel = 1;
    settings.SetWidth(kWidth);
    // Duplex at 5616 per side gives 11232 bytes per line.
    ASSERT_EQ(settings.bytesPerLine, 11232);

    // Ten whole lines and a 500-byte tail whose bytes are numbered, so the carried tail can be
    // checked.
    CMsgBuffer carry(11232 * 10 + 500);
    for (std::size_t i = 0; i < 500; ++i) {
        carry[11232 * 10 + i] = static_cast<Byte>(i);
    }
    // The whole lines become a 10-line strip with both sides side by side, and carry is cut down
    // to the 500-byte tail in place.
    const auto strip = CStripDecoder(0).Convert(carry, settings);
    EXPECT_EQ(strip->height, 10);
    EXPECT_EQ(strip->width, 2 * kWidth);
    EXPECT_EQ(strip->arrangement, 1);
    ASSERT_EQ(carry.Size(), 500u);
    EXPECT_EQ(carry[499], 499 % 256);
}

TEST(StripDecoderTest, CarryAndBlockConvertLikeTheJoinedBytes) {
    CSetting settings;
    settings.xResolution = 600;
    settings.yResolution = 600;
    settings.duplex = 1;
    settings.bitsPerSample = 8;
    settings.samplesPerPixel = 1;
    settings.SetWidth(kWidth);
    const PlantedPage planted = PlantPage(3, 0);
    const CStripDecoder decoder(0);

    // Blocks of 500, 100 and the rest: no line, still none, then a straddling line and more.
    const std::size_t cuts[] = {0, 500, 600, planted.raw.size()};
    // Starts null because the first call has nothing carried.
    std::unique_ptr<CMsgBuffer> carry;
    std::vector<Byte> decoded;
    int lines = 0;
    for (int b = 0; b < 3; ++b) {
        auto block = std::make_unique<CMsgBuffer>(
            std::span<const Byte>(planted.raw.data() + cuts[b], cuts[b + 1] - cuts[b]));
        const auto strip = decoder.Convert(carry, std::move(block), settings);
        lines += strip->height;
        decoded.insert(decoded.end(), strip->data, strip->data + strip->BufferSize());
        // The carry may be left null when nothing remains, so null counts as zero bytes.
        EXPECT_EQ(carry ? carry->Size() : 0u, cuts[b + 1] % kLineBytes) << "after block " << b;
    }
    ASSERT_EQ(lines, 3);
    for (int y = 0; y < 3; ++y) {
        EXPECT_TRUE(std::equal(planted.front[static_cast<std::size_t>(y)].begin(),
                               planted.front[static_cast<std::size_t>(y)].end(),
                               decoded.begin() + y * kLineBytes))
            << y;
    }
}
