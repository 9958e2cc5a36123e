/*
 * Checks that CTraceLine turns a CTraceRecord, one transport call, into a single JSON line and
 * back. It also checks the trace header line, timestamps and the trace_data helpers for hex,
 * base64 and compression. Round trips run over EveryKindOfCall, which covers each Call kind with
 * and without data and errors. Other tests pin the exact field order and show that data over 64
 * bytes becomes a zstd object with a size, and that older zlib lines still decode. They also show
 * that every malformed or damaged line is refused with a runtime_error whose message names the
 * fault.
 */
#include "device/CTraceLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "device/TraceData.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

using Call = CTraceRecord::Call;
using testing::HasSubstr;

// Repeatable bytes from mt19937 with the given seed. Such data hardly compresses, so it also
// covers the case where the compressed stream is larger than the data.
std::vector<Byte> Pattern(std::size_t size, unsigned seed) {
    std::vector<Byte> bytes(size);
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<Byte>(random());
    return bytes;
}

// An 80-byte error image whose bytes 64 to 79 hold sense data. Encoded lines also give these 16
// bytes apart as "sense": 0x70 at 64, 0x03 at 66, and 0x80 and 0x01 at 76 and 77.
std::vector<Byte> SenseImage() {
    std::vector<Byte> image(80, 0);
    image[1] = 4;
    image[64] = 0x70;
    image[66] = 0x03;
    image[76] = 0x80;
    image[77] = 0x01;
    return image;
}

// MalformedLinesSayWhatIsWrong searches encoded lines for "seq":7 and "ms":1.25, so changing these
// values breaks its replacements.
CTraceRecord LineRecord(Call call) {
    CTraceRecord r;
    r.seq = 7;
    r.time = "2026-12-14T01:23:45.701Z";
    r.transport = "sti";
    r.call = call;
    r.ms = 1.25;
    return r;
}

// Field-by-field equality of two records; ms is compared as a double.
void ExpectSame(const CTraceRecord& a, const CTraceRecord& b) {
    EXPECT_EQ(a.seq, b.seq);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.transport, b.transport);
    EXPECT_EQ(a.call, b.call);
    EXPECT_EQ(a.cdb, b.cdb);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.sent, b.sent);
    EXPECT_EQ(a.good, b.good);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.received, b.received);
    EXPECT_EQ(a.errorMessage, b.errorMessage);
    EXPECT_EQ(a.errorContext, b.errorContext);
    EXPECT_EQ(a.errorImage, b.errorImage);
    EXPECT_DOUBLE_EQ(a.ms, b.ms);
}

// Other tests pick cases by position: [6] in small, [7] in large, [9] out small and [11] none are
// used in MalformedLinesSayWhatIsWrong. Inserting or reordering cases here shifts what those tests
// edit.
std::vector<std::pair<std::string, CTraceRecord>> EveryKindOfCall() {
    std::vector<std::pair<std::string, CTraceRecord>> cases;
    auto add = [&](std::string name, CTraceRecord r) {
        cases.emplace_back(std::move(name), std::move(r));
    };

    auto open = LineRecord(Call::Open);
    open.result = 1;
    open.device = "USB\\VID_2E6A&PID_0118\\0001";
    add("open found", open);
    auto notOpened = LineRecord(Call::Open);
    notOpened.transport = "aspi";
    add("open failed", notOpened);
    add("close", LineRecord(Call::Close));
    add("rescan", LineRecord(Call::Rescan));
    auto status = LineRecord(Call::StatusWord);
    status.result = 0xFFFFFFFF;
    add("statusword", status);
    auto present = LineRecord(Call::Present);
    present.result = 1;
    add("present", present);

    auto inquiry = LineRecord(Call::In);
    inquiry.cdb = {0x12, 0, 0, 0, 0x30, 0};
    inquiry.length = 48;
    inquiry.received = Pattern(48, 1);
    add("in small", inquiry);
    auto chunk = LineRecord(Call::In);
    chunk.cdb = {0x28, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
    // One MiB of random bytes forces the compressed form and yields a large stream.
    chunk.length = 1048576;
    chunk.received = Pattern(1048576, 2);
    chunk.result = 257;
    add("in large", chunk);
    auto shortRead = LineRecord(Call::In);
    shortRead.cdb = chunk.cdb;
    // A short read: 300 of 1000 bytes arrived. Received may be shorter than length, but never
    // longer (see the 47-byte malformed case).
    shortRead.length = 1000;
    shortRead.received = Pattern(300, 3);
    shortRead.good = false;
    shortRead.errorImage = SenseImage();
    shortRead.errorContext = "the scanner sent 300 of 1000 bytes";
    add("in short", shortRead);

    auto write = LineRecord(Call::Out);
    write.cdb = {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x10, 0};
    write.length = 16;
    write.sent = Pattern(16, 4);
    add("out small", write);
    auto firmware = LineRecord(Call::Out);
    firmware.cdb = {0x3B, 0x05, 0, 0, 0, 0, 0x01, 0, 0, 0};
    firmware.length = 65536;
    firmware.sent.assign(65536, 0xFF);
    firmware.good = false;
    // A four-byte image, too short to reach the sense bytes at 64 onward.
    firmware.errorImage = {0x1F, 0, 0, 0};
    add("out failing with a code", firmware);

    auto ready = LineRecord(Call::None);
    ready.cdb = {0, 0, 0, 0, 0, 0};
    ready.result = -3;
    add("none", ready);
    auto refused = LineRecord(Call::None);
    refused.cdb = {0x1B, 0, 0, 0, 1, 0};
    refused.good = false;
    // A quote, a newline, a tab and a backslash, all of which must be escaped for the line to stay
    // one valid JSON line.
    refused.errorMessage = "The \"cover\" is open.\n\tTry\\again";
    add("none failing with a message", refused);
    return cases;
}

TEST(CTraceLine, EveryCallKindRoundTrips) {
    for (const auto& [name, record] : EveryKindOfCall()) {
        SCOPED_TRACE(name);
        // A trace is read line by line, so an encoded record must hold no newline, must be valid
        // JSON and must decode to an equal record.
        const std::string line = CTraceLine::Encode(record);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_TRUE(nlohmann::json::accept(line));
        ExpectSame(CTraceLine::Decode(line), record);
    }
}

TEST(CTraceLine, LinesCarryTheAgreedFieldsInOrder) {
    auto inquiry = LineRecord(Call::In);
    inquiry.seq = 1;
    inquiry.cdb = {0x12, 0, 0, 0, 0x04, 0};
    inquiry.length = 4;
    inquiry.received = {0xAB, 0x01, 0x00, 0xFE};
    inquiry.ms = 0.4125;
    // Fields come in a fixed order: seq, t, transport, call, cdb, length, status, result, the data
    // field, ms. The CDB and short data are upper-case hex. An ms of 0.4125 is expected as 0.412.
    EXPECT_EQ(CTraceLine::Encode(inquiry),
              R"({"seq":1,"t":"2026-12-14T01:23:45.701Z","transport":"sti","call":"in",)"
              R"("cdb":"120000000400","length":4,"status":"good","result":0,)"
              R"("received":"AB0100FE","ms":0.412})");

    auto failed = LineRecord(Call::None);
    failed.cdb = {0x1B, 0, 0, 0, 1, 0};
    failed.good = false;
    failed.errorImage = SenseImage();
    failed.ms = 2;
    // The 80-byte image is longer than plain hex data may be; the sense is also given apart.
    EXPECT_THAT(CTraceLine::Encode(failed),
                HasSubstr(R"("status":"error","error":{"message":"","image":{"zstd":")"));
    // The sense hex is bytes 64 to 79 of SenseImage, and the error object ends with context and
    // sense. An ms of 2 is written with no fraction.
    EXPECT_THAT(CTraceLine::Encode(failed),
                HasSubstr(R"(,"size":80},"context":"","sense":"70000300000000000000000080010000"})"
                          R"(,"ms":2})"));

    auto open = LineRecord(Call::Open);
    open.result = 1;
    open.device = "HXD";
    // For open, the result is written as a JSON boolean and the device follows it.
    EXPECT_THAT(CTraceLine::Encode(open),
                HasSubstr(R"("call":"open","result":true,"device":"HXD","ms")"));
}

TEST(CTraceLine, DataBeyondSixtyFourBytesIsCompressedAndRestoredExactly) {
    using Packing = CTraceLine::Packing;
    // Both packings must return the same bytes for each size. A 64-byte field stays plain hex, and
    // 65 bytes is the first size written as an object with a size.
    for (const Packing packing : {Packing::Compressed, Packing::Stored})
        // A stored frame holds blocks of at most 128 KiB: sizes around that edge too.
        for (const std::size_t size : {64u, 65u, 4096u, 131072u, 131073u, 3u * 1048576u + 1}) {
            SCOPED_TRACE(std::to_string(size) + (packing == Packing::Stored ? " stored" : ""));
            auto out = LineRecord(Call::Out);
            out.cdb = {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            out.length = size;
            // Random bytes do not compress: the stream is larger than the data, and still exact.
            out.sent = Pattern(size, static_cast<unsigned>(size));
            const std::string line = CTraceLine::Encode(out, packing);
            const auto json = nlohmann::json::parse(line);
            if (size <= 64) {
                EXPECT_EQ(json["sent"], trace_data::Hex(out.sent));
            } else {
                ASSERT_TRUE(json["sent"].is_object());
                EXPECT_EQ(json["sent"]["size"], size);
                EXPECT_THAT(
                    line, testing::Not(HasSubstr(trace_data::Hex(std::span(out.sent).first(32)))));
            }
            EXPECT_EQ(CTraceLine::Decode(line).sent, out.sent);
        }
    // Scan data is mostly alike and shrinks a lot.
    auto page = LineRecord(Call::In);
    page.cdb = {0x28, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
    page.length = 1048576;
    page.received.assign(page.length, 0xF0);
    // A MiB of a single byte value compresses to under 20000 characters.
    EXPECT_LT(CTraceLine::Encode(page).size(), 20000u);
    EXPECT_EQ(CTraceLine::Decode(CTraceLine::Encode(page)).received, page.received);
    // Stored, it keeps its size (in base64), and reads back the same.
    const std::string stored = CTraceLine::Encode(page, CTraceLine::Packing::Stored);
    // Stored data is the base64 of every byte plus frame overhead, so the line exceeds 4/3 of the
    // data size: 1048576 × 4 / 3 = 1398101.
    EXPECT_GT(stored.size(), 4 * page.received.size() / 3);
    EXPECT_EQ(CTraceLine::Decode(stored).received, page.received);
}

// A stored frame is a zstd frame as the format defines it, not one only this tool reads.
TEST(CTraceLine, StoredDataIsAFrameTheZstdToolReads) {
    if (!ExternalTool::Available("python3")) GTEST_SKIP() << "python3 missing";
    if (!ExternalTool::Available("zstd")) GTEST_SKIP() << "zstd missing";
    auto page = LineRecord(Call::In);
    page.cdb = {0x28, 0, 0, 0, 0, 0, 0x04, 0, 0x01, 0};
    page.length = 300000;
    // 300000 bytes exceed the 128 KiB block limit, so the stored frame needs more than one block.
    // The script checks the pattern i % 251 byte for byte.
    page.received.resize(page.length);
    for (std::size_t i = 0; i < page.received.size(); ++i)
        page.received[i] = static_cast<Byte>(i % 251);
    const TestPaths::ScopedTempDir folder;
    const auto file = folder.Path() / "line.json";
    std::ofstream(file) << CTraceLine::Encode(page, CTraceLine::Packing::Stored);
    // The script decodes the base64 field, pipes it through the zstd command line tool and fails
    // its assert, exiting non-zero, on any mismatch.
    const auto result = ExternalTool::RunPython(R"(
import base64, json, subprocess, sys
call = json.loads(open(sys.argv[1], encoding="utf-8").read())
frame = base64.b64decode(call["received"]["zstd"])
data = subprocess.run(["zstd", "-d", "-c"], input=frame, capture_output=True, check=True).stdout
assert data == bytes(i % 251 for i in range(300000)), len(data)
print("read", len(data))
)",
                                                {file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("read 300000"));
}

// A data-in line as traces were written before zstd: its 200 bytes in a zlib stream.
constexpr const char* kZlibLine =
    R"({"seq":3,"t":"2026-12-14T01:23:45.701Z","transport":"sti","call":"in",)"
    R"("cdb":"2800000000000000C800","length":200,"status":"good","result":0,"received":)"
    R"({"zlib":"eAEByAA3/wAHDhUcIyoxOD9GTVRcY2pxeH+GjZSboqmwuL/GzdTb4unw9/4FDBQbIikwNz5FTFNa)"
    R"(YWhwd36FjJOaoaivtr3EzNPa4ejv9v0ECxIZICgvNj1ES1JZYGdudXyEi5KZoKeutbzDytHY4Ofu9fwD)"
    R"(ChEYHyYtNDxDSlFYX2ZtdHuCiZCYn6attLvCydDX3uXs9PsCCRAXHiUsMzpBSFBXXmVsc3qBiI+WnaSs)"
    R"(s7rByM/W3eTr8vkACA8WHSQrMjlAR05VXGRrcnmAx4xexQ==","size":200},"ms":0.5})";

std::vector<Byte> ZlibLineData() {
    // The data held in the zlib line: (i × 7 + i / 13) mod 256. For example, i = 13 gives 91 + 1 =
    // 92.
    std::vector<Byte> bytes(200);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<Byte>((i * 7 + i / 13) % 256);
    return bytes;
}

TEST(CTraceLine, TracesWrittenWithZlibStillRead) {
    const CTraceRecord read = CTraceLine::Decode(kZlibLine);
    EXPECT_EQ(read.seq, 3u);
    EXPECT_EQ(read.received, ZlibLineData());
    // Written again, the same record comes back the same in today's form.
    const std::string again = CTraceLine::Encode(read);
    EXPECT_THAT(again, HasSubstr(R"("received":{"zstd":")"));
    ExpectSame(CTraceLine::Decode(again), read);
}

// Compressed data is outside input: a damaged or made-up field is refused with a reason,
// without a crash and without first making room for the size it claims.
TEST(CTraceLine, DamagedCompressedDataIsRefused) {
    // 1000 random bytes compressed into one frame, which the cases below alter.
    const std::vector<Byte> data = Pattern(1000, 5);
    const auto frame = [&] {
        const auto span = trace_data::Compress(data);
        return std::vector<Byte>(span.begin(), span.end());
    }();
    const auto base64 = [](const std::vector<Byte>& bytes) {
        std::string text;
        trace_data::AppendBase64(text, bytes);
        return text;
    };
    // The length is 4294967295, so it never limits the data and each case fails for its received
    // field alone.
    const auto line = [](const std::string& field) {
        return R"({"seq":3,"t":"x","transport":"sti","call":"in","cdb":"28","length":4294967295,)"
               R"("status":"good","result":0,"received":)" +
               field + R"(,"ms":1})";
    };
    // Two whole frames back to back, and a frame with one trailing zero byte, must both be refused
    // although the first frame alone is valid.
    std::vector<Byte> twoFrames = frame;
    twoFrames.insert(twoFrames.end(), frame.begin(), frame.end());
    std::vector<Byte> trailing = frame;
    trailing.push_back(0);
    std::string damagedZlib = kZlibLine;
    // find points at the opening quote of "zlib", and the key with its quotes and colon takes 8
    // characters. The flipped bit is therefore in the 23rd base64 character.
    damagedZlib[damagedZlib.find("\"zlib\":\"") + 30] ^= 1;

    // Sizes 999 and 1001 are refused against a 1000-byte frame. 4294967296 is one past what 32
    // bits hold and is refused as more than a data phase can carry. Empty, truncated and
    // non-base64 text, a number in place of text, a missing zstd key and a negative size each get
    // their own message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {line(R"({"zstd":")" + base64(frame) + R"(","size":999})"), "not 999 bytes"},
        {line(R"({"zstd":")" + base64(frame) + R"(","size":1001})"), "not 1001 bytes"},
        // A few bytes that claim four gigabytes.
        {line(R"({"zstd":"KLUv/QBYAQAA","size":4294967295})"), "not 4294967295 bytes"},
        {line(R"({"zstd":")" + base64(frame) + R"(","size":4294967296})"),
         "more than a data phase can"},
        {line(R"({"zstd":")" + base64(twoFrames) + R"(","size":2000})"), "damaged"},
        {line(R"({"zstd":")" + base64(trailing) + R"(","size":1000})"), "damaged"},
        {line(R"({"zstd":"","size":0})"), "damaged"},
        {line(R"({"zstd":"KLUv","size":1})"), "damaged"},
        {line(R"({"zstd":"not base64!","size":1})"), "not base64"},
        {line(R"({"zstd":17,"size":1})"), "\"zstd\" is not a string"},
        {line(R"({"gzip":"","size":1})"), "\"zstd\" is missing"},
        {line(R"({"zstd":"","size":-1})"), "\"size\" is not a whole number"},
        {damagedZlib, "damaged or not 200 bytes"},
    };
    for (const auto& [text, reason] : cases) {
        EXPECT_THAT([&] { (void)CTraceLine::Decode(text); },
                    testing::ThrowsMessage<std::runtime_error>(HasSubstr(reason)))
            << text.substr(0, 160);
    }
    // The frame itself is fine.
    EXPECT_EQ(
        CTraceLine::Decode(line(R"({"zstd":")" + base64(frame) + R"(","size":1000})")).received,
        data);
}

TEST(CTraceLine, TextIsEscapedIntoValidJson) {
    auto open = LineRecord(Call::Open);
    open.result = 1;
    // A quote, a backslash, control byte 0x01, DEL and a newline, then a valid two-byte UTF-8
    // character, a lone 0xFF and a cut three-byte sequence. The three bytes that are not valid
    // UTF-8 come back as three U+FFFD characters.
    open.device = std::string("a\"b\\c\x01\x7F\n") + "\xC3\xA4" + "\xFF" + "\xE2\x82";
    const auto json = nlohmann::json::parse(CTraceLine::Encode(open));
    // Valid UTF-8 stays; a stray byte becomes the replacement character.
    EXPECT_EQ(json["device"], "a\"b\\c\x01\x7F\n\xC3\xA4\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Decoding returns the repaired text, not the original bytes.
    EXPECT_EQ(CTraceLine::Decode(CTraceLine::Encode(open)).device, json["device"]);
}

TEST(CTraceLine, MalformedLinesSayWhatIsWrong) {
    // Each case changes one spot in an otherwise valid line, so the message must name that spot's
    // fault.
    const std::string good = CTraceLine::Encode(EveryKindOfCall()[6].second);  // in small
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string line = good;
        const auto at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return line.replace(at, from.size(), to);
    };
    auto damagedStream = CTraceLine::Encode(EveryKindOfCall()[7].second);  // in large
    // Flips a bit two characters into the base64 of the large record's frame.
    damagedStream[damagedStream.find("\"zstd\":\"") + 10] ^= 1;            // in the frame's magic
    auto wrongSize = CTraceLine::Encode(EveryKindOfCall()[7].second);
    // The 14 characters "size":1048576 are rewritten to one byte less than the frame holds.
    wrongSize.replace(wrongSize.find("\"size\":1048576"), 14, "\"size\":1048575");
    auto shortSent = CTraceLine::Encode(EveryKindOfCall()[9].second);  // out small
    shortSent.replace(shortSent.find("\"length\":16"), 11, "\"length\":17");
    auto noDataWithLength = CTraceLine::Encode(EveryKindOfCall()[11].second);  // none
    // Relies on a no-data record being encoded with "length":0.
    noDataWithLength.replace(noDataWithLength.find("\"length\":0"), 10, "\"length\":5");

    // 1E400 does not fit a double and counts as not JSON. An odd number of hex digits in received
    // is not hex bytes. A length of 47 is one less than the 48 bytes received. A header line is
    // not a call line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "not JSON"},
        {"{\"seq\":1,", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {replaced("\"length\":48", "\"length\":1E400"), "not JSON"},
        {replaced("\"seq\":7,", ""), "\"seq\" is missing"},
        {replaced("\"seq\":7", "\"seq\":-7"), "\"seq\" is not a whole number"},
        {replaced("\"call\":\"in\"", "\"call\":\"inn\""), "\"inn\", not a call"},
        {replaced("\"cdb\":\"12", "\"cdb\":\"1G"), "\"cdb\" is not a command block"},
        {replaced("\"status\":\"good\"", "\"status\":\"fine\""), "\"status\" is \"fine\""},
        {replaced("\"received\":\"", "\"received\":\"0"), "\"received\" is not hex bytes"},
        {replaced("\"length\":48", "\"length\":47"), "more than the 47"},
        {replaced("\"ms\":1.25", "\"ms\":\"1\""), "\"ms\" is not a duration"},
        {damagedStream, "damaged or not 1048576 bytes"},
        {wrongSize, "damaged or not 1048575 bytes"},
        {shortSent, "\"sent\" holds 16 bytes, not the 17"},
        // No tool call could match it: the tool sends a command without data with no length.
        {noDataWithLength, "\"length\" is 5, but a call without data has none"},
        {CTraceLine::EncodeHeader({}), "trace header"},
    };
    for (const auto& [line, reason] : cases) {
        EXPECT_THAT([&] { (void)CTraceLine::Decode(line); },
                    testing::ThrowsMessage<std::runtime_error>(HasSubstr(reason)))
            << line.substr(0, 120);
    }
}

TEST(CTraceLine, HeaderRoundTripsAndOtherFilesAreRefused) {
    CTraceHeader header;
    header.program = "hxd118ctl";
    header.version = "0.1.0";
    header.revision = "abc123";
    header.started = "2026-12-14T01:23:45.678Z";
    // The header is the format number hxd118trace, 1, followed by the fields in this order.
    const std::string line = CTraceLine::EncodeHeader(header);
    EXPECT_EQ(line, R"({"hxd118trace":1,"program":"hxd118ctl","version":"0.1.0",)"
                    R"("revision":"abc123","started":"2026-12-14T01:23:45.678Z"})");
    const CTraceHeader read = CTraceLine::DecodeHeader(line);
    EXPECT_EQ(read.program, header.program);
    EXPECT_EQ(read.version, header.version);
    EXPECT_EQ(read.revision, header.revision);
    EXPECT_EQ(read.started, header.started);

    // Refused as not a trace: non-JSON, an out-of-range number, an object without the format key
    // and a call line. A different format number is named in the message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GIF89a", "not a trace"},
        // A number beyond any type is refused like any other damage, not thrown past callers.
        {"{\"hxd118trace\":1E400}", "not a trace"},
        {"{\"a\":1}", "not a trace"},
        {CTraceLine::Encode(LineRecord(Call::Close)), "not a trace"},
        {R"({"hxd118trace":2,"program":"x","version":"","revision":"","started":""})",
         "format 2; this tool reads format 1"},
    };
    for (const auto& [text, reason] : cases) {
        EXPECT_THAT([&] { (void)CTraceLine::DecodeHeader(text); },
                    testing::ThrowsMessage<std::runtime_error>(HasSubstr(reason)))
            << text;
    }
}

TEST(CTraceLine, TimestampsAreUtcWithMilliseconds) {
    using namespace std::chrono;
    const auto when =
        sys_days{year{2026} / 12 / 14} + hours{1} + minutes{23} + seconds{45} + milliseconds{7};
    // Milliseconds always take three digits, so 7 ms gives .007; the trailing Z marks UTC.
    EXPECT_EQ(CTraceLine::Timestamp(when), "2026-12-14T01:23:45.007Z");
}

TEST(TraceData, Base64AndHexRejectWhatIsNotTheirs) {
    // Sizes 0 to 5 cover every remainder of length mod 3, so every padding case round-trips.
    for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u}) {
        const auto bytes = Pattern(size, 9);
        std::string text;
        trace_data::AppendBase64(text, bytes);
        EXPECT_EQ(trace_data::ParseBase64(text), bytes) << text;
    }
    std::string text;
    trace_data::AppendBase64(text, std::vector<Byte>{'M', 'a'});
    EXPECT_EQ(text, "TWE=");
    // Refused: missing padding, padding in the middle, a character outside the alphabet, and data
    // after padding.
    for (const char* bad : {"TWE", "T=E=", "TW!=", "TQ==TWE="}) {
        EXPECT_FALSE(trace_data::ParseBase64(bad)) << bad;
    }
    // Hex accepts either case; a space or an odd digit count is refused.
    EXPECT_EQ(trace_data::ParseHex("0aFf"), (std::vector<Byte>{0x0A, 0xFF}));
    EXPECT_FALSE(trace_data::ParseHex("0a F"));
    EXPECT_FALSE(trace_data::ParseHex("abc"));
}

}  // namespace
