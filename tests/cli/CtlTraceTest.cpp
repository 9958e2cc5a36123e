/*
 * Tests the --trace option of the control tool against a simulated scanner. Each test points
 * XDG_STATE_HOME into the scanner's folder through ScopedStateHome, so the remembered last trace
 * is read and written there and nowhere else. ReadTrace then decodes the file, taking the first
 * line as the header and every later line as one record. TraceHolds searches the raw lines and the
 * decoded fields of a trace without regard to case, so a test can show that a key never reaches
 * the file.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "CtlRunner.h"
#include "device/CTraceLine.h"
#include "device/TraceData.h"
#include "platform/LastTrace.h"

namespace {

using testing::HasSubstr;

// Points the user's state folder (where the last trace is remembered) into the test's own.
class ScopedStateHome {
public:
    // The previous value is kept only when the variable was set, so the destructor can tell
    // "restore" apart from "remove"; the 1 passed to setenv overwrites any existing value.
    explicit ScopedStateHome(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("XDG_STATE_HOME")) old_ = old;
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~ScopedStateHome() {
        // Putting the environment back matters because later tests in the same process read
        // XDG_STATE_HOME through LastTrace.
        if (old_) {
            setenv("XDG_STATE_HOME", old_->c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
    }

private:
    std::optional<std::string> old_;
};

// text holds the file's raw lines, each ended by a newline, so failure messages can print the
// whole trace; records keep the file's order.
struct Trace {
    CTraceHeader header;
    std::vector<CTraceRecord> records;
    std::string text;
};

// Only the first line goes to DecodeHeader; each later line, in order, becomes one record.
Trace ReadTrace(const std::filesystem::path& path) {
    Trace trace;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    trace.text = line + '\n';
    trace.header = CTraceLine::DecodeHeader(line);
    while (std::getline(in, line)) {
        trace.text += line + '\n';
        trace.records.push_back(CTraceLine::Decode(line));
    }
    return trace;
}

// Whether the text appears anywhere in the trace, in any case: in its lines as written, or
// in any of its data once hex and compression are undone.
bool TraceHolds(const Trace& trace, std::string text) {
    // Each byte is passed to tolower as unsigned char, which keeps the call defined for bytes
    // above 127.
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    text = lower(text);
    const auto holds = [&](const std::string& haystack) {
        return lower(haystack).find(text) != std::string::npos;
    };
    if (holds(trace.text) || holds(trace.header.program) ||
        holds(trace_data::Hex(std::vector<Byte>(text.begin(), text.end())))) {
        return true;
    }
    for (const auto& r : trace.records) {
        // The byte fields come out of Decode as bytes, so a key that was sent in a command block
        // or in data is found here even though the file itself holds it encoded.
        for (const auto* data : {&r.cdb, &r.sent, &r.received, &r.errorImage}) {
            if (holds(std::string(data->begin(), data->end()))) return true;
        }
        if (holds(r.device) || holds(r.errorMessage) || holds(r.errorContext)) return true;
    }
    return false;
}

TEST(CtlTrace, IdentifyIsRecordedWithTheInquiryAndRemembered) {
    CtlSimScanner scanner;
    ScopedStateHome state(scanner.Folder() / "state-home");
    const auto path = scanner.Folder() / "identify.trace";
    const CtlRun run = scanner.Run({"--trace", path.string(), "identify"});
    ASSERT_EQ(run.status, 0) << run.err;

    // The mode is masked with 07777 to drop the file-type bits and keep only the permission bits;
    // 0600 means only the owner may read or write the trace.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(LastTrace(), path);

    const Trace trace = ReadTrace(path);
    EXPECT_EQ(trace.header.program, "hxd118ctl");
    EXPECT_EQ(trace.header.version, "0.1.0");
    ASSERT_FALSE(trace.records.empty());
    EXPECT_EQ(trace.records.front().call, CTraceRecord::Call::Open);
    EXPECT_EQ(trace.records.back().call, CTraceRecord::Call::Close);
    // A six-byte block with operation code 0x12 and byte 1 zero is a standard SCSI INQUIRY, not a
    // request for a vital product data page.
    const auto inquiry =
        std::find_if(trace.records.begin(), trace.records.end(), [](const auto& r) {
            return r.call == CTraceRecord::Call::In && r.cdb.size() == 6 && r.cdb[0] == 0x12 &&
                   r.cdb[1] == 0;
        });
    ASSERT_NE(inquiry, trace.records.end());
    EXPECT_TRUE(inquiry->good);
    // The identification the command printed came in the inquiry's data.
    const std::string data(inquiry->received.begin(), inquiry->received.end());
    EXPECT_THAT(data, HasSubstr("NORVEL"));
    EXPECT_THAT(data, HasSubstr("HXD-118"));
    EXPECT_THAT(run.out, HasSubstr("NORVEL"));
    // Sequence numbers start at 1 and rise by one per record, with no gaps.
    for (std::size_t i = 0; i < trace.records.size(); ++i) {
        EXPECT_EQ(trace.records[i].seq, i + 1);
    }
}

TEST(CtlTrace, AFailedCommandKeepsItsSenseInTheTrace) {
    CtlSimScanner scanner;
    ScopedStateHome state(scanner.Folder() / "state-home");
    const auto path = scanner.Folder() / "raw.trace";
    // An unknown operation code: the scanner answers ILLEGAL REQUEST, invalid operation code.
    scanner.UseKey("warbler");
    const CtlRun run = scanner.Run({"--trace", path.string(), "raw", "FF0000000000"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const Trace trace = ReadTrace(path);
    const auto failed = std::find_if(trace.records.begin(), trace.records.end(),
                                     [](const auto& r) { return !r.good; });
    ASSERT_NE(failed, trace.records.end()) << trace.text;
    EXPECT_EQ(failed->cdb, (std::vector<Byte>{0xFF, 0, 0, 0, 0, 0}));
    // The sense data starts at byte 64 of the error image, and its byte 2 carries the sense key in
    // the low four bits; the 0x70 expected in the "sense" field is the fixed-format response code.
    ASSERT_EQ(failed->errorImage.size(), 80u);
    EXPECT_EQ(failed->errorImage[64 + 2] & 0x0F, 5);  // ILLEGAL REQUEST
    EXPECT_THAT(trace.text, HasSubstr("\"sense\":\"70"));
}

TEST(CtlTrace, AFactoryLevelRunHoldsNoKey) {
    CtlSimScanner scanner;
    ScopedStateHome state(scanner.Folder() / "state-home");
    scanner.UseKey("warbler");
    const auto path = scanner.Folder() / "factory.trace";
    // Both commands need the factory key and reuse one trace path, so each run's trace is read and
    // checked right after it. More than three records shows that the run got past opening the
    // device.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"mem", "read", "40000004", "2"},
          std::vector<std::string>{"counters", "clear"}}) {
        std::vector<std::string> args = {"--trace", path.string()};
        args.insert(args.end(), command.begin(), command.end());
        const CtlRun run = scanner.Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Trace trace = ReadTrace(path);
        EXPECT_GT(trace.records.size(), 3u);
        EXPECT_FALSE(TraceHolds(trace, "warbler")) << trace.text;
    }
}

// Three paths that cannot be written: a symbolic link to an existing file, a file whose parent
// folder is missing, and a folder. Each must fail with status 1 and print nothing on standard
// output, so the scanner was never used. The linked file must keep its content, and no last trace
// may be remembered.
TEST(CtlTrace, AnUnusableTraceFileStopsTheRunBeforeTheScanner) {
    CtlSimScanner scanner;
    ScopedStateHome state(scanner.Folder() / "state-home");
    const auto victim = scanner.Folder() / "notes.txt";
    std::ofstream(victim) << "keep\n";
    const auto link = scanner.Folder() / "link.trace";
    std::filesystem::create_symlink(victim, link);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {link.string(), "symbolic link"},
        {(scanner.Folder() / "missing" / "t.trace").string(), "No such file or directory"},
        {scanner.Folder().string(), "cannot write the trace"},
    };
    for (const auto& [path, reason] : cases) {
        const CtlRun run = scanner.Run({"--trace", path, "identify"});
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_THAT(run.err, HasSubstr("cannot write the trace"));
        EXPECT_THAT(run.err, HasSubstr(reason));
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    std::ifstream in(victim);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(LastTrace());

    // An empty value after --trace= is a usage error, reported with status 2 rather than 1.
    const CtlRun empty = scanner.Run({"--trace=", "identify"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_THAT(empty.err, HasSubstr("--trace needs a file name"));
}

}  // namespace
