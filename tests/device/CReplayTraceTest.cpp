/*
 * Checks the replay of a recorded trace. CReplayTrace holds the records in order and is shared by
 * one CReplayCommandObject per transport. Each object must make the calls the trace expects and
 * gets back the recorded answers, data and errors. The first call that differs becomes a mismatch
 * whose message names the trace line and both commands. After that every call throws the same
 * mismatch, and the handler hears it only once. Questions such as StatusWord and Present are
 * answered however often they are asked. CReplayArrivalSource reports the device arriving after it
 * went away. Load reads written traces and refuses damaged lines, special files and sizes past its
 * limits.
 */
#include "device/CReplayTrace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include "device/CReplayArrivalSource.h"
#include "device/CReplayCommandObject.h"
#include "device/CReplayMismatch.h"
#include "device/CTraceLine.h"
#include "device/TraceData.h"
#include "support/TestPaths.h"

namespace {

using Call = CTraceRecord::Call;
using Bytes = std::vector<Byte>;

// The mismatch messages print command blocks as hex strings, so this block appears as
// 120000002400.
const Bytes kInquiry{0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
const Bytes kWrite{0x2A, 0x00, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
const Bytes kTestUnitReady{0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Base record for the helpers below. The transport defaults to sti, which is the transport the
// single-object tests replay on.
CTraceRecord Record(Call call, std::string transport = "sti") {
    CTraceRecord r;
    r.call = call;
    r.transport = std::move(transport);
    return r;
}

CTraceRecord OpenRecord(bool opened, std::string transport = "sti") {
    CTraceRecord r = Record(Call::Open, std::move(transport));
    // A failed open records result 0 and no device name.
    r.result = opened ? 1 : 0;
    r.device = opened ? "NORVEL HXD-118 USB" : "";
    return r;
}

// The result is the count actually received, which may be smaller than the length asked for.
CTraceRecord InRecord(const Bytes& cdb, std::size_t length, Bytes received) {
    CTraceRecord r = Record(Call::In);
    r.cdb = cdb;
    r.length = length;
    r.result = static_cast<std::int64_t>(received.size());
    r.received = std::move(received);
    return r;
}

// For a write, the asked length, the result and the size of the data sent are all equal.
CTraceRecord OutRecord(const Bytes& cdb, Bytes sent) {
    CTraceRecord r = Record(Call::Out);
    r.cdb = cdb;
    r.length = sent.size();
    r.result = static_cast<std::int64_t>(sent.size());
    r.sent = std::move(sent);
    return r;
}

CTraceRecord NoDataRecord(const Bytes& cdb) {
    CTraceRecord r = Record(Call::None);
    r.cdb = cdb;
    return r;
}

// A record for a call that only asks the device something and is replayed by its result alone.
CTraceRecord Question(Call call, std::int64_t result, std::string transport = "sti") {
    CTraceRecord r = Record(call, std::move(transport));
    r.result = result;
    return r;
}

// A trace of the given records on lines 2, 3, ... (line 1 is the header).
std::shared_ptr<CReplayTrace> Trace(std::vector<CTraceRecord> records) {
    std::vector<CReplayTrace::Entry> entries;
    for (auto& record : records) {
        entries.push_back({entries.size() + 2, std::move(record)});
    }
    return std::make_shared<CReplayTrace>("field.trace", std::move(entries));
}

// Returns the mismatch message. Any other exception, or none at all, fails the test and yields an
// empty string.
std::string MismatchText(const std::function<void()>& call) {
    try {
        call();
    } catch (const CReplayMismatch& error) {
        return error.Message();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not a mismatch: " << error.what();
        return {};
    }
    ADD_FAILURE() << "no mismatch";
    return {};
}

TEST(CReplayTraceTest, AnswersMatchingCommandsFromTheTrace) {
    auto trace = Trace({OpenRecord(true), NoDataRecord(kTestUnitReady),
                        InRecord(kInquiry, 36, {'N', 'O', 'R', 'V', 'E', 'L'}),
                        OutRecord(kWrite, {1, 2, 3, 4}), Record(Call::Close)});
    CReplayCommandObject sti(trace, "sti");

    ASSERT_TRUE(sti.Open());
    EXPECT_EQ(sti.DeviceName(), "NORVEL HXD-118 USB");
    // A no-data command returns 0 on success.
    EXPECT_EQ(sti.NoData(CCDB(kTestUnitReady)), 0);
    CMsgBuffer inquiry(36);
    // Filling the buffer with 0xEE shows which bytes the replay wrote.
    std::fill_n(inquiry.Data(), 36, Byte{0xEE});
    // DataIn returns 6, the number of bytes recorded as received, even though 36 were asked for.
    EXPECT_EQ(sti.DataIn(CCDB(kInquiry), inquiry), 6);
    EXPECT_EQ(inquiry[0], 'N');
    EXPECT_EQ(inquiry[5], 'L');
    EXPECT_EQ(inquiry[6], 0xEE) << "only the bytes received are written";
    CMsgBuffer data(Bytes{1, 2, 3, 4});
    EXPECT_EQ(sti.DataOut(CCDB(kWrite), data), 4);
    sti.Close();
    EXPECT_EQ(sti.DeviceName(), "");
    // Every record was played, nothing differed and nothing is left over.
    EXPECT_EQ(trace->Mismatch(), std::nullopt);
    EXPECT_EQ(trace->Unplayed(), std::nullopt);
}

TEST(CReplayTraceTest, RethrowsRecordedErrorsAsTheSameCommandError) {
    // The block is built with CCmdError's own offsets: the completed-with-error status plus sense
    // key 3, ASC 0x80 and ASCQ 0x01. The replay must rebuild an equal CCmdError from it.
    Bytes requestBlock(CCmdError::kRequestBlockSize, 0);
    requestBlock[CCmdError::kStatusOffset] = CCmdError::kStatusCompletedWithError;
    requestBlock[CCmdError::kSenseOffset] = 0x70;
    requestBlock[CCmdError::kSenseOffset + 2] = 0x03;
    requestBlock[CCmdError::kSenseOffset + 12] = 0x80;
    requestBlock[CCmdError::kSenseOffset + 13] = 0x01;
    CTraceRecord sense = NoDataRecord(kTestUnitReady);
    sense.good = false;
    sense.errorImage = requestBlock;
    sense.errorContext = "while feeding";
    CTraceRecord code = NoDataRecord(kTestUnitReady);
    code.good = false;
    // A four-byte image, the same size FromCode makes, so the replay rebuilds it as a coded error.
    code.errorImage = {0x1F, 0x00, 0x00, 0x00};
    CTraceRecord message = InRecord(kInquiry, 36, {});
    message.good = false;
    message.errorMessage = "The device did not answer.";
    auto trace = Trace({sense, code, message});
    CReplayCommandObject sti(trace, "sti");

    try {
        sti.NoData(CCDB(kTestUnitReady));
        FAIL() << "no error";
    } catch (const CReplayMismatch&) {
        FAIL() << "a recorded error is no mismatch";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(3, 0x8001));
        EXPECT_EQ(error.Context(), "while feeding");
        // The whole request block comes back byte for byte, while the context is kept apart from
        // it.
        EXPECT_EQ(std::vector<Byte>(error.Bytes().begin(), error.Bytes().end()), requestBlock);
    }
    try {
        sti.NoData(CCDB(kTestUnitReady));
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        const auto expected = CCmdError::FromCode(0x1F);
        EXPECT_EQ(std::vector<Byte>(error.Bytes().begin(), error.Bytes().end()),
                  std::vector<Byte>(expected.Bytes().begin(), expected.Bytes().end()));
    }
    CMsgBuffer buffer(36);
    try {
        sti.DataIn(CCDB(kInquiry), buffer);
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Message(), "The device did not answer.");
        EXPECT_FALSE(error.IsScsiError());
    }
    // Recorded errors are expected outcomes, so they leave no mismatch in the trace.
    EXPECT_EQ(trace->Mismatch(), std::nullopt);
}

TEST(CReplayTraceTest, TheFirstDifferenceNamesTheLineAndBothCommands) {
    // The same inquiry with 0x60 instead of 0x24 in byte 4.
    const Bytes otherInquiry{0x12, 0x00, 0x00, 0x00, 0x60, 0x00};
    struct Case {
        const char* what;
        std::function<void(CReplayCommandObject& sti, CReplayCommandObject& aspi)> call;
        std::string message;
    };
    // Each message gives the call kind (in, out or none) and the block in hex. The transport is
    // shown only when the transports differ, and the length only when the lengths differ.
    const std::vector<Case> cases = {
        {"another command block",
         [&](CReplayCommandObject& sti, CReplayCommandObject&) {
             CMsgBuffer buffer(36);
             sti.DataIn(CCDB(otherInquiry), buffer);
         },
         "replay: line 3 of field.trace expected in 120000002400 but the tool sent in "
         "120000006000"},
        {"another call",
         [&](CReplayCommandObject& sti, CReplayCommandObject&) {
             sti.NoData(CCDB(kTestUnitReady));
         },
         "replay: line 3 of field.trace expected in 120000002400 but the tool sent none "
         "000000000000"},
        {"the other transport",
         [&](CReplayCommandObject&, CReplayCommandObject& aspi) {
             CMsgBuffer buffer(36);
             aspi.DataIn(CCDB(kInquiry), buffer);
         },
         "replay: line 3 of field.trace expected in 120000002400 on sti but the tool sent in "
         "120000002400 on aspi"},
        {"another length",
         [&](CReplayCommandObject& sti, CReplayCommandObject&) {
             CMsgBuffer buffer(96);
             sti.DataIn(CCDB(kInquiry), buffer);
         },
         "replay: line 3 of field.trace expected in 120000002400 for 36 bytes but the tool "
         "sent in 120000002400 for 96 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh trace, because a mismatch stays in its trace for good.
        auto trace = Trace({OpenRecord(true), InRecord(kInquiry, 36, {1, 2, 3})});
        CReplayCommandObject sti(trace, "sti");
        CReplayCommandObject aspi(trace, "aspi");
        ASSERT_TRUE(sti.Open());
        // The thrown text and the text kept in the trace are the same.
        EXPECT_EQ(MismatchText([&] { c.call(sti, aspi); }), c.message);
        EXPECT_EQ(trace->Mismatch(), c.message);
    }
}

TEST(CReplayTraceTest, DataSentMustBeTheRecordedData) {
    auto trace = Trace({OutRecord(kWrite, {1, 2, 3, 4}), OutRecord(kWrite, {1, 2, 3, 4})});
    CReplayCommandObject sti(trace, "sti");
    EXPECT_EQ(MismatchText([&] {
                  // The first differing byte is named by its index with both values in hex, so 3
                  // and 9 print as 03h and 09h.
                  sti.DataOut(CCDB(kWrite), CMsgBuffer(Bytes{1, 2, 9, 4}));
              }),
              "replay: line 2 of field.trace expected out 2A008800000000000400 but the tool "
              "sent out 2A008800000000000400 with different data: byte 2 is 03h in the "
              "trace, 09h sent");

    // A shorter send is reported as a length difference, not a data difference.
    auto shorter = Trace({OutRecord(kWrite, {1, 2, 3, 4})});
    CReplayCommandObject again(shorter, "sti");
    const std::string text = MismatchText([&] {
        again.DataOut(CCDB(kWrite), CMsgBuffer(Bytes{1, 2, 3}));
    });
    EXPECT_NE(text.find("for 4 bytes but the tool sent"), std::string::npos) << text;
}

TEST(CReplayTraceTest, AfterAMismatchEveryCallFailsWithItAndTheHandlerHearsOnce) {
    auto trace =
        Trace({OpenRecord(true), NoDataRecord(kTestUnitReady), NoDataRecord(kTestUnitReady)});
    std::vector<std::string> heard;
    // The handler is called once for the mismatch, not once for every throw that repeats it.
    trace->SetMismatchHandler([&](const std::string& message) { heard.push_back(message); });
    CReplayCommandObject sti(trace, "sti");
    ASSERT_TRUE(sti.Open());
    // A second Open where the trace expects a no-data command is the first mismatch.
    const std::string first = MismatchText([&] { sti.Open(); });
    // The recorded command that follows no longer counts: the run left the trace.
    EXPECT_EQ(MismatchText([&] { sti.NoData(CCDB(kTestUnitReady)); }), first);
    // Once the run has left the trace, even questions fail.
    EXPECT_EQ(MismatchText([&] { sti.StatusWord(); }), first);
    // Close is expected to return normally here.
    sti.Close();  // clean-up never throws
    EXPECT_EQ(heard, std::vector<std::string>{first});
}

TEST(CReplayTraceTest, PastTheEndOfTheTraceIsAMismatch) {
    auto trace = Trace({OpenRecord(true)});
    CReplayCommandObject sti(trace, "sti");
    ASSERT_TRUE(sti.Open());
    // With no records left, the message names the last line instead of an expected command.
    EXPECT_EQ(MismatchText([&] { sti.NoData(CCDB(kTestUnitReady)); }),
              "replay: field.trace ends after line 2 but the tool sent none 000000000000");
}

TEST(CReplayTraceTest, QuestionsAreAnsweredHoweverOftenTheToolAsks) {
    // Answers follow the position in the trace. A question asked before its first record gets that
    // first answer. The last answer of a run keeps being given for repeats, and skipped answers
    // are passed over by the next command.
    auto trace =
        Trace({Question(Call::Present, 0), OpenRecord(true), Question(Call::StatusWord, 7),
               Question(Call::StatusWord, 7), Question(Call::StatusWord, 9),
               NoDataRecord(kTestUnitReady), Question(Call::Present, 1), Record(Call::Close)});
    CReplayCommandObject sti(trace, "sti");
    // Asked before it was recorded: the first recorded answer.
    EXPECT_EQ(sti.StatusWord(), 7u);
    EXPECT_FALSE(sti.WantedDevicePresent());
    EXPECT_FALSE(sti.WantedDevicePresent()) << "asked more often than recorded";
    ASSERT_TRUE(sti.Open());
    EXPECT_EQ(sti.StatusWord(), 7u);
    // The tool asks less often this time: the command skips the answers nobody asked for.
    EXPECT_EQ(sti.NoData(CCDB(kTestUnitReady)), 0);
    EXPECT_EQ(sti.StatusWord(), 9u) << "the last recorded answer stands";
    // The Present answer 1, recorded later, is now the current one.
    EXPECT_TRUE(sti.WantedDevicePresent());
    sti.Close();
    EXPECT_EQ(trace->Mismatch(), std::nullopt);

    // A question with no record at all is a mismatch against the next expected call.
    auto never = Trace({OpenRecord(true)});
    CReplayCommandObject aspi(never, "aspi");
    EXPECT_EQ(MismatchText([&] { aspi.StatusWord(); }),
              "replay: line 2 of field.trace expected open but the tool sent statusword on aspi");
}

TEST(CReplayTraceTest, TheDeviceArrivesWhenItWasAwayAndTheTraceOpensItNext) {
    // The device goes away at the close. The next opens fail on both transports before one
    // succeeds.
    auto trace = Trace({OpenRecord(true), NoDataRecord(kTestUnitReady), Record(Call::Close),
                        OpenRecord(false), OpenRecord(false, "aspi"), OpenRecord(true),
                        NoDataRecord(kTestUnitReady)});
    CReplayCommandObject sti(trace, "sti");
    CReplayCommandObject aspi(trace, "aspi");
    CReplayArrivalSource arrivals(trace);
    // TakeArrivals hands out what has arrived since it was last called.
    EXPECT_TRUE(arrivals.TakeArrivals().empty()) << "nothing went away yet";
    ASSERT_TRUE(sti.Open());
    sti.NoData(CCDB(kTestUnitReady));
    EXPECT_TRUE(arrivals.TakeArrivals().empty());
    sti.Close();
    // After the close the device is away and the trace opens it next, so one arrival is reported.
    EXPECT_EQ(arrivals.TakeArrivals(),
              std::vector<std::string>{CReplayArrivalSource::InterfaceName()});
    EXPECT_TRUE(arrivals.TakeArrivals().empty()) << "once for each point";
    // One attempt tries both transports before the tool looks for arrivals again.
    EXPECT_FALSE(sti.Open());
    EXPECT_FALSE(aspi.Open());
    // The failed opens on both transports leave the successful open next, so another arrival is
    // due.
    EXPECT_EQ(arrivals.TakeArrivals().size(), 1u);
    EXPECT_TRUE(sti.Open());
    // The arrival name carries the same VID and PID fields that CFactoryWaitDeviceLogic accepts.
    EXPECT_NE(CReplayArrivalSource::InterfaceName().find("VID_2E6A&PID_0118"), std::string::npos);
}

TEST(CReplayTraceTest, UnplayedNamesTheFirstCommandLeft) {
    auto trace = Trace({OpenRecord(true), Question(Call::StatusWord, 1),
                        NoDataRecord(kTestUnitReady), Record(Call::Close)});
    CReplayCommandObject sti(trace, "sti");
    ASSERT_TRUE(sti.Open());
    EXPECT_EQ(trace->Unplayed(),
              "replay: the tool stopped before line 4 of field.trace, which expected none "
              "000000000000");
    sti.NoData(CCDB(kTestUnitReady));
    EXPECT_EQ(trace->Unplayed(), std::nullopt) << "a close left at the end does not count";
}

// A header with fixed values, so the files written below start the way a written trace does.
std::string Header() {
    CTraceHeader header;
    header.program = "hxd118ctl";
    header.version = "0.1.0";
    header.revision = "abc";
    header.started = "2026-12-14T01:23:45.678Z";
    return CTraceLine::EncodeHeader(header);
}

TEST(CReplayTraceTest, LoadsAWrittenTraceAndNamesTheLineOfADamagedOne) {
    TestPaths::ScopedTempDir folder;
    const std::string open = CTraceLine::Encode(OpenRecord(true));
    const std::string inquiry = CTraceLine::Encode(InRecord(kInquiry, 36, Bytes(36, 0x41)));

    // Lines ending in CR LF, an empty line, and a last line a crash cut short.
    const auto good = folder.Path() / "good.trace";
    std::ofstream(good, std::ios::binary) << Header() << "\r\n"
                                          << open << "\r\n\n"
                                          << inquiry << '\n'
                                          << inquiry.substr(0, 20);
    auto trace = CReplayTrace::Load(good);
    CReplayCommandObject sti(trace, "sti");
    ASSERT_TRUE(sti.Open());
    CMsgBuffer buffer(36);
    sti.DataIn(CCDB(kInquiry), buffer);
    EXPECT_EQ(buffer[35], 0x41);
    // The cut last line is dropped instead of being treated as unplayed.
    EXPECT_EQ(trace->Unplayed(), std::nullopt) << "the cut line is left out";
    EXPECT_NE(MismatchText([&] { sti.DataIn(CCDB(kInquiry), buffer); }).find("ends after line 4"),
              std::string::npos);

    const auto damaged = folder.Path() / "damaged.trace";
    std::ofstream(damaged, std::ios::binary) << Header() << '\n'
                                             << open << '\n'
                                             << inquiry.substr(0, 20) << '\n'
                                             << inquiry << '\n';
    try {
        CReplayTrace::Load(damaged);
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(
            std::string(error.what()).rfind("replay: line 3 of " + damaged.string() + ": ", 0), 0u)
            << error.what();
    }

    // An answer longer than what was asked for would overrun the tool's buffer.
    CTraceRecord overlong = InRecord(kInquiry, 36, Bytes(40, 0));
    const auto tooLong = folder.Path() / "overlong.trace";
    std::ofstream(tooLong, std::ios::binary) << Header() << '\n'
                                             << CTraceLine::Encode(overlong) << '\n';
    // The overlong answer is refused while loading, before any replay.
    EXPECT_THROW(CReplayTrace::Load(tooLong), std::runtime_error);
}

// The message Load refuses the file with, and how long it took to say so.
std::string LoadRefusal(const std::filesystem::path& file, const CReplayTrace::Limits& limits,
                        std::chrono::steady_clock::duration* took = nullptr) {
    // The clock runs around the whole Load, including the exception.
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    try {
        CReplayTrace::Load(file, limits);
        ADD_FAILURE() << file << " was accepted";
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    if (took) {
        *took = std::chrono::steady_clock::now() - start;
    }
    return message;
}

TEST(CReplayTraceTest, AFifoOrADeviceIsRefusedAtOnceWithTheReason) {
    TestPaths::ScopedTempDir folder;
    const auto fifo = folder.Path() / "fifo.trace";
    // mkfifo makes a named pipe that has no writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = folder.Path() / "zero.trace";
    // A symbolic link to /dev/zero. The refusal still names the link's own path and reports the
    // character device behind it.
    std::filesystem::create_symlink("/dev/zero", zero);
    const struct {
        std::filesystem::path file;
        std::string reason;
    } cases[] = {
        // Without a writer a FIFO would stall the open; /dev/zero would fill the memory.
        {fifo, "FIFO"},
        {zero, "character device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::chrono::steady_clock::duration took{};
        const std::string message = LoadRefusal(c.file, {}, &took);
        EXPECT_EQ(message.rfind("replay: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.file.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // Taking less than a second shows the file was refused without waiting for a writer or
        // reading the endless device.
        EXPECT_LT(took, std::chrono::seconds(1));
    }
}

TEST(CReplayTraceTest, AFileOrALineLargerThanItsCapIsRefused) {
    TestPaths::ScopedTempDir folder;
    const std::string open = CTraceLine::Encode(OpenRecord(true));
    const auto file = folder.Path() / "field.trace";
    std::ofstream(file, std::ios::binary) << Header() << '\n'
                                          << open << '\n'
                                          << std::string(300, ' ') << open << '\n';
    const auto size = std::filesystem::file_size(file);
    const struct {
        CReplayTrace::Limits limits;
        std::string says;
    } cases[] = {
        {{.file = size - 1}, "too large"},
        {{.line = 300}, "line 3 of " + file.string() + " is longer than 300 bytes"},
    };
    for (const auto& c : cases) {
        const std::string message = LoadRefusal(file, c.limits);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    EXPECT_NO_THROW(CReplayTrace::Load(file, {.file = size, .line = 300 + open.size()}));
}

TEST(CReplayTraceTest, UnpackedDataCountsForTheWholeTraceAndIsRefusedBeforeItIsUnpacked) {
    // Lines that each claim 128 MiB of data in a few kilobytes: every line alone is sound,
    // together they would take gigabytes.
    constexpr std::size_t kClaimed = std::size_t{128} << 20;
    std::string received;
    {
        const std::vector<Byte> zeros(kClaimed);
        // Zeros compress to a tiny frame, so the line stays small while its size field claims the
        // full amount.
        const std::span<const Byte> frame = trace_data::Compress(zeros);
        trace_data::AppendBase64(received, frame);
    }
    CTraceRecord in = InRecord(kInquiry, kClaimed, {});
    std::string line = CTraceLine::Encode(in);
    const std::string empty = "\"received\":\"\"";
    ASSERT_NE(line.find(empty), std::string::npos) << line;
    // Swaps the empty received string for the packed form, which holds base64 zstd data and the
    // unpacked size.
    line.replace(
        line.find(empty), empty.size(),
        "\"received\":{\"zstd\":\"" + received + "\",\"size\":" + std::to_string(kClaimed) + "}");

    TestPaths::ScopedTempDir folder;
    const auto file = folder.Path() / "claims.trace";
    {
        std::ofstream out(file, std::ios::binary);
        out << Header() << '\n';
        // Thirty such lines claim 3840 MiB in total, while the file stays under 1 MiB.
        for (int i = 0; i < 30; ++i) {
            out << line << '\n';
        }
    }
    ASSERT_LT(std::filesystem::file_size(file), 1u << 20);
    // Room for one line's data and a half: the second one passes the limit.
    const std::string message = LoadRefusal(file, {.memory = kClaimed + kClaimed / 2});
    EXPECT_EQ(message, "replay: line 3 of " + file.string() +
                           " passes the 192 MB a replay may hold in memory (its calls and "
                           "their data, unpacked); the trace is too large to replay");

    // Within the limit such a line is read whole.
    const auto one = folder.Path() / "one.trace";
    std::ofstream(one, std::ios::binary) << Header() << '\n' << line << '\n';
    // A single 128 MiB line fits within the same limit and is unpacked whole.
    EXPECT_NO_THROW(CReplayTrace::Load(one, {.memory = kClaimed + kClaimed / 2}));
}

}  // namespace
