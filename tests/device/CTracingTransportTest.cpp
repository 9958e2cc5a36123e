/*
 * Exercises CTracingTransport, which wraps another transport and passes each call and its answer
 * through unchanged. For each call it hands a CTraceRecord to a CTraceWriter, which numbers it and
 * writes it as a line under a header. Traced wires a ScriptedTransport inside a tracing transport
 * that writes into a temporary folder. Tests make calls, flush the writer and decode the file back
 * into records. The writer tests cover concurrent callers, a full queue, a full disk, file
 * permissions and links, and reading the trace with Python and the zstd tool.
 */
#include "device/CTracingTransport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "device/CTraceLine.h"
#include "support/ExternalTool.h"
#include "support/ScriptedTransport.h"
#include "support/TestPaths.h"

namespace {

using Call = CTraceRecord::Call;
using testing::HasSubstr;

// Reads every line of the file; a file that cannot be opened gives no lines.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<CTraceRecord> Records(const std::filesystem::path& path) {
    const auto lines = Lines(path);
    EXPECT_FALSE(lines.empty());
    std::vector<CTraceRecord> records;
    for (std::size_t i = 1; i < lines.size(); ++i) records.push_back(CTraceLine::Decode(lines[i]));
    return records;
}

CTraceHeader TestHeader() {
    CTraceHeader header;
    header.program = "hxd118ctl";
    header.version = "0.1.0";
    header.revision = "test";
    header.started = "2026-12-14T01:00:00.000Z";
    return header;
}

// A scripted transport wrapped for tracing into a file of a private folder.
struct Traced {
    // Members are initialised in declaration order, so folder exists before path uses it.
    TestPaths::ScopedTempDir folder;
    std::filesystem::path path = folder.Path() / "run.trace";
    // Points into the ScriptedTransport that transport owns, so it is valid only while transport
    // lives.
    ScriptedTransport* inner = nullptr;
    // Shared with the tracing transport, so tests can flush it before reading the file.
    std::shared_ptr<CTraceWriter> writer;
    std::unique_ptr<CTracingTransport> transport;

    explicit Traced(const char* name = "sti") {
        auto scripted = std::make_unique<ScriptedTransport>();
        inner = scripted.get();
        writer = std::make_shared<CTraceWriter>(path, TestHeader());
        transport = std::make_unique<CTracingTransport>(std::move(scripted), name, writer);
    }
    // The file as it stands once every call so far is written.
    std::vector<std::string> Lines() {
        // Flush first, so that every call made so far is in the file.
        writer->Flush();
        return ::Lines(path);
    }
    std::vector<CTraceRecord> Records() {
        writer->Flush();
        return ::Records(path);
    }
};

TEST(CTracingTransport, RecordsEveryCallAndPassesItsAnswersOn) {
    Traced traced;
    ScriptedTransport& inner = *traced.inner;
    CTracingTransport& transport = *traced.transport;
    inner.SetNameOnOpen("USB HXD-118 #1");
    inner.SetStatusWord(0x8001);
    inner.SetPresent(true);
    const std::vector<Byte> inquiry = {'N', 'O', 'R', 'V', 'E', 'L', 0, 0};
    std::vector<Byte> page(200000);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<Byte>(i * 7 / 3);
    inner.Next().Reply(inquiry);
    inner.Next().Reply(page);
    inner.Next().Succeed();
    inner.Next().Succeed();
    // The provider set on the wrapper is the one the wrapped transport answers from.
    transport.SetWantedNameProvider([](int i) { return i == 0 ? "STI\\HXD-118" : ""; });

    // The wrapped transport finds what the wrapper's owner wants.
    EXPECT_EQ(inner.WantedDeviceName(0), "STI\\HXD-118");
    EXPECT_EQ(inner.WantedDeviceName(1), "");
    EXPECT_TRUE(transport.WantedDevicePresent());
    EXPECT_TRUE(transport.Open());
    EXPECT_EQ(transport.DeviceName(), "USB HXD-118 #1");
    EXPECT_EQ(transport.StatusWord(), 0x8001u);
    CMsgBuffer in(8);
    // The result is the wrapped transport's own.
    EXPECT_EQ(transport.DataIn(CCDB{0x12, 0, 0, 0, 8, 0}, in), 8);
    EXPECT_EQ(in.Vector(), inquiry);
    CMsgBuffer large(page.size());
    // Bytes 6 to 8 of the CDB hold 0x030D40, which is 200000, the page size.
    transport.DataIn(CCDB{0x28, 0, 0, 0, 0, 0, 3, 0x0D, 0x40, 0}, large);
    const std::vector<Byte> parameters = {1, 2, 3, 4, 5};
    transport.DataOut(CCDB{0x2A, 0, 0, 0, 0, 0, 0, 0, 5, 0}, CMsgBuffer(parameters));
    transport.NoData(CCDB{0, 0, 0, 0, 0, 0});
    transport.Rescan();
    transport.Close();
    EXPECT_EQ(transport.DeviceName(), "");
    EXPECT_EQ(inner.RescanCount(), 1);
    EXPECT_EQ(inner.CloseCount(), 1);

    const auto header = CTraceLine::DecodeHeader(traced.Lines().at(0));
    EXPECT_EQ(header.program, "hxd118ctl");
    const auto records = traced.Records();
    // Nine records in call order. DeviceName and SetWantedNameProvider add no line.
    const std::vector<Call> calls = {Call::Present, Call::Open,   Call::StatusWord,
                                     Call::In,      Call::In,     Call::Out,
                                     Call::None,    Call::Rescan, Call::Close};
    ASSERT_EQ(records.size(), calls.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        // Sequence numbers start at 1 and follow call order.
        EXPECT_EQ(records[i].seq, i + 1);
        EXPECT_EQ(records[i].call, calls[i]);
        EXPECT_EQ(records[i].transport, "sti");
        EXPECT_TRUE(records[i].good);
        // 24 characters: the YYYY-MM-DDTHH:MM:SS.mmmZ form that CTraceLine::Timestamp gives.
        EXPECT_EQ(records[i].time.size(), 24u);
        EXPECT_GE(records[i].ms, 0);
    }
    EXPECT_EQ(records[0].result, 1);
    EXPECT_EQ(records[1].result, 1);
    EXPECT_EQ(records[1].device, "USB HXD-118 #1");
    EXPECT_EQ(records[2].result, 0x8001);
    EXPECT_EQ(records[3].cdb, (std::vector<Byte>{0x12, 0, 0, 0, 8, 0}));
    EXPECT_EQ(records[3].length, 8u);
    EXPECT_EQ(records[3].received, inquiry);
    EXPECT_EQ(records[3].result, 8);
    EXPECT_EQ(records[4].received, page);
    EXPECT_EQ(records[5].sent, parameters);
    EXPECT_EQ(records[5].length, 5u);
    // A data-out call records no received bytes.
    EXPECT_TRUE(records[5].received.empty());
    EXPECT_EQ(records[6].cdb, (std::vector<Byte>{0, 0, 0, 0, 0, 0}));
}

// Large transfers are copied into the buffers of lines already written; each line must
// still hold exactly its own call's bytes, whatever the buffer held or measured before.
TEST(CTracingTransport, EachLargeTransferKeepsItsOwnBytesInReusedBuffers) {
    Traced traced;
    // The sizes rise and fall, so a later call gets a buffer that held more, or less, than it
    // needs.
    const std::vector<std::size_t> sizes = {300000, 200000, 300000, 70000, 250000};
    std::vector<std::vector<Byte>> pages;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        std::vector<Byte> page(sizes[k]);
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<Byte>(i * (k + 3) + k);
        traced.inner->Next().Reply(page);
        pages.push_back(std::move(page));
    }
    traced.inner->Next().Succeed();
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        CMsgBuffer in(sizes[k]);
        traced.transport->DataIn(CCDB{0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, in);
        // Written, so that its buffer is free for the next call.
        traced.writer->Flush();
    }
    // The third page reversed, so stale bytes left in a reused buffer would show as a mismatch.
    std::vector<Byte> firmware(pages[2].rbegin(), pages[2].rend());
    traced.transport->DataOut(CCDB{0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, CMsgBuffer(firmware));

    const auto records = traced.Records();
    ASSERT_EQ(records.size(), sizes.size() + 1);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(records[k].received, pages[k]);
        EXPECT_TRUE(records[k].sent.empty());
    }
    EXPECT_EQ(records.back().sent, firmware);
    EXPECT_TRUE(records.back().received.empty());
}

TEST(CTracingTransport, AFailedCommandIsRecordedAndRethrownUnchanged) {
    Traced traced("aspi");
    ScriptedTransport& inner = *traced.inner;
    CTracingTransport& transport = *traced.transport;
    // Four scripted failures in order: a sense reply, a short reply, a message error with context,
    // and a numeric code.
    inner.Next().Sense(3, 0x80, 0x01);
    inner.Next().ReplyShort({9, 8, 7});
    CCmdError refusal("Firmware file is damaged.");
    refusal.SetContext("block 3");
    inner.Next().Throw(refusal);
    inner.Next().Throw(CCmdError::FromCode(31));

    const CCDB start{0x1B, 0, 0, 0, 1, 0};
    try {
        transport.NoData(start);
        ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(3, 0x80, 0x01));
    }
    CMsgBuffer chunk(10);
    try {
        transport.DataIn(CCDB{0x28, 0, 0, 0, 0, 0, 0, 0, 10, 0}, chunk);
        ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
        // 3 of 10 bytes arrived, so the residue in Information is 10 − 3 = 7.
        EXPECT_TRUE(error.IsShortTransfer());
        EXPECT_EQ(error.Information(), 7u);
    }
    // The message joins text and context with " - ".
    EXPECT_THAT(
        [&] { transport.DataOut(start, CMsgBuffer(3)); },
        testing::ThrowsMessage<CCmdError>(HasSubstr("Firmware file is damaged. - block 3")));
    EXPECT_THROW(transport.NoData(start), CCmdError);

    const auto records = traced.Records();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) {
        EXPECT_FALSE(record.good);
        EXPECT_EQ(record.transport, "aspi");
    }
    // The record keeps the same image the thrown error carries.
    EXPECT_EQ(records[0].errorImage,
              CCmdError::FromSense(ScriptedTransport::MakeSense(3, 0x80, 0x01)).Vector());
    // The short transfer keeps what arrived before the residue.
    EXPECT_EQ(records[1].received, (std::vector<Byte>{9, 8, 7}));
    EXPECT_EQ(records[1].errorImage.size(), 80u);
    EXPECT_EQ(records[2].errorMessage, "Firmware file is damaged.");
    EXPECT_EQ(records[2].errorContext, "block 3");
    // A text error keeps its message and context but no image. A code error's image is the code
    // followed by three zero bytes.
    EXPECT_TRUE(records[2].errorImage.empty());
    EXPECT_EQ(records[3].errorImage, (std::vector<Byte>{31, 0, 0, 0}));

    const auto first = nlohmann::json::parse(traced.Lines().at(1));
    EXPECT_EQ(first["status"], "error");
    EXPECT_EQ(first["error"]["sense"], "70000300000000060000000080010000");
    EXPECT_FALSE(nlohmann::json::parse(traced.Lines().at(4))["error"].contains("sense"));
}

TEST(CTracingTransport, OpeningNothingIsRecordedToo) {
    Traced traced;
    // A failed Open is still recorded, with result 0 and no device.
    traced.inner->SetOpenResult(false);
    EXPECT_FALSE(traced.transport->Open());
    EXPECT_EQ(traced.transport->DeviceName(), "");
    const auto records = traced.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, 0);
    EXPECT_EQ(records[0].device, "");
}

TEST(CTraceWriter, CallsFromSeveralThreadsMakeWholeNumberedLines) {
    Traced traced;
    // Every exchange matches and is answered with 100 bytes of 0x5A.
    traced.inner->Always([](const ScriptedTransport::Exchange&) { return true; }, "anything")
        .Reply(std::vector<Byte>(100, 0x5A));
    constexpr int kThreads = 4;
    constexpr int kCalls = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Even threads read 100 bytes and odd threads 4, so lines of different lengths
                // interleave.
                CMsgBuffer buffer(t % 2 == 0 ? 100 : 4);
                traced.transport->DataIn(CCDB{0x12, 0, 0, 0, static_cast<Byte>(t), 0}, buffer);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto records = traced.Records();
    ASSERT_EQ(records.size(), std::size_t{kThreads * kCalls});
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Sequence numbers 1 to 200 follow file order, so numbering and writing happen in the same
        // order. Each record holds exactly its own length of 0x5A.
        EXPECT_EQ(records[i].seq, i + 1);
        EXPECT_EQ(records[i].received, std::vector<Byte>(records[i].length, 0x5A));
    }
}

TEST(CTraceWriter, EverythingQueuedIsInTheFileWhenTheWriterEnds) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "scan.trace";
    constexpr std::size_t kChunk = 1048576;
    // More than the queue holds at once, so callers also wait for the background threads.
    const std::size_t chunks = CTraceWriter::kMaxQueuedBytes / kChunk + 8;
    {
        CTraceWriter writer(path, TestHeader());
        for (std::size_t i = 0; i < chunks; ++i) {
            CTraceRecord record;
            record.call = Call::In;
            record.cdb = {0x28, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
            record.length = kChunk;
            record.received.assign(kChunk, static_cast<Byte>(i));
            // Write returns the sequence number it gave the record.
            EXPECT_EQ(writer.Write(std::move(record)), i + 1);
        }
    }
    // The writer was destroyed at the end of the block above; every queued line must be in the
    // file by then.
    const auto records = Records(path);
    ASSERT_EQ(records.size(), chunks);
    for (std::size_t i = 0; i < chunks; ++i) {
        EXPECT_EQ(records[i].seq, i + 1);
        EXPECT_EQ(records[i].received, std::vector<Byte>(kChunk, static_cast<Byte>(i)));
    }
}

// A full disk ends the trace with its last whole line and says so: no cut line is left for a
// replay or for support to stumble on, whatever the size of the line that did not fit.
TEST(CTraceWriter, AFullDiskLeavesOnlyWholeLinesAndAnError) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "full.trace";
    // The header line plus its newline.
    const std::size_t headerSize = CTraceLine::EncodeHeader(TestHeader()).size() + 1;
    // 0, 700 and 40000 bytes of room after the header. The call lines hold random data of 1 to 5
    // KiB, so at 0 and 700 bytes none of them fits, and at 40000 bytes several do before the cut.
    for (const std::size_t room : {std::size_t{0}, std::size_t{700}, std::size_t{40000}}) {
        SCOPED_TRACE(room);
        // A child process keeps the file size limit and the exit out of the test process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A file size limit stands for a disk that is full from there on.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t size = headerSize + room;
            const rlimit limit{size, size};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            CTraceWriter writer(path, TestHeader());
            std::mt19937 random(7);
            for (int i = 0; i < 40; ++i) {
                CTraceRecord record;
                record.call = Call::In;
                record.cdb = {0x28, 0, 0, 0, 0, 0, 0, 0x04, 0, 0};
                // Random bytes: compressing leaves lines of about the data's size.
                record.length = 1024u * static_cast<unsigned>(1 + i % 5);
                for (std::size_t b = 0; b < record.length; ++b) {
                    record.received.push_back(static_cast<Byte>(random()));
                }
                writer.Write(std::move(record));
            }
            writer.Flush();
            // The exit code is 0 only when the writer reports an error that names the file. Codes
            // 1 and 2 are the failures the parent reports.
            const std::string error = writer.Error();
            ::_exit(error.empty() ? 1 : error.find(path.string()) == std::string::npos ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: the error does not name the file";
        std::ifstream in(path, std::ios::binary);
        const std::string content(std::istreambuf_iterator<char>(in), {});
        ASSERT_GE(content.size(), headerSize);
        // The file ends on a newline, so its last line is whole.
        EXPECT_EQ(content.back(), '\n');
        const auto lines = Lines(path);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // Line i decodes with sequence i, so the lines kept are the first calls, none missing
            // or cut.
            EXPECT_EQ(CTraceLine::Decode(lines[i]).seq, i);
        }
    }
}

TEST(CTraceWriter, TheFileIsTheOwnersAloneAndNoLinkIsFollowed) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "old.trace";
    {
        // An existing file with content and mode 0644.
        std::ofstream(path) << "an older trace, readable by all\n";
        ::chmod(path.c_str(), 0644);
        CTraceWriter writer(path, TestHeader());
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The writer leaves the file at mode 0600, holding only its header; the old line is dropped.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Lines(path).size(), 1u);  // the old content is gone

    const auto fresh = folder.Path() / "new.trace";
    { CTraceWriter writer(fresh, TestHeader()); }
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A link planted at the name would lead the customer's data elsewhere, or overwrite
    // the file it points at.
    const auto victim = folder.Path() / "victim";
    std::ofstream(victim) << "keep me\n";
    const auto link = folder.Path() / "link.trace";
    std::filesystem::create_symlink(victim, link);
    // Opening through a symbolic link is refused with the path in the message, and the file the
    // link points at keeps its content.
    EXPECT_THAT([&] { CTraceWriter writer(link, TestHeader()); },
                testing::ThrowsMessage<std::runtime_error>(
                    HasSubstr("cannot write the trace " + link.string())));
    EXPECT_EQ(Lines(victim), std::vector<std::string>{"keep me"});

    // A directory, and a path under a missing folder, both fail in the constructor.
    for (const auto& bad : {folder.Path(), folder.Path() / "missing" / "x.trace"}) {
        EXPECT_THROW(CTraceWriter(bad, TestHeader()), std::runtime_error) << bad;
    }
}

TEST(CTraceWriter, PythonReadsTheTraceAndItsCompressedData) {
    if (!ExternalTool::Available("python3")) GTEST_SKIP() << "python3 missing";
    if (!ExternalTool::Available("zstd")) GTEST_SKIP() << "zstd missing";
    Traced traced;
    std::vector<Byte> page(5000);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<Byte>(i % 251);
    traced.inner->Next().Reply(page);
    CMsgBuffer buffer(page.size());
    traced.transport->DataIn(CCDB{0x28, 0, 0, 0, 0, 0, 0, 0x13, 0x88, 0}, buffer);
    // The script checks the header's format number, decodes the first call's zstd field with the
    // zstd tool, and compares size and bytes. Bytes 7 and 8 of the CDB, 0x1388, are 5000.
    const auto result = ExternalTool::RunPython(R"(
import base64, json, subprocess, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
header = json.loads(lines[0])
assert header["hxd118trace"] == 1, header
call = json.loads(lines[1])
frame = base64.b64decode(call["received"]["zstd"])
data = subprocess.run(["zstd", "-d", "-c"], input=frame, capture_output=True, check=True).stdout
assert len(data) == call["received"]["size"] == 5000
assert data == bytes(i % 251 for i in range(5000))
print("read", call["call"], call["cdb"])
)",
                                                {traced.path.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("read in 28000000000000138800"));
}

}  // namespace
