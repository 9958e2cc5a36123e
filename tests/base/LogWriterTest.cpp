/*
 * Tests CLogWriter, which formats messages printf-style, prefixes a timestamp and thread id and
 * appends them to CorvidTool.log in the folder given to Start. Before Start, Write only returns
 * the formatted length; Start removes any earlier log. The tests read the file back to check
 * prefix, line ends, the message cut and whole lines under concurrent writes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/CLogWriter.h"
#include "support/TestPaths.h"

namespace {

std::string ReadLog(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogWriter, PrefixFormat) {
    // Each field has a fixed width, making the prefix 41 characters, the width the later patterns
    // skip.
    EXPECT_EQ(CLogWriter::Prefix(2026, 3, 4, 5, 6, 7, 8, 0x1A2B),
              "2026/ 3/ 4  5:06:07.008   ID(    1A2B) : ");
}

TEST(LogWriter, LineFeedsBecomeCrLfOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"a\n", "a\r\n"}, {"a\r\n", "a\r\n"}, {"\n\n", "\r\n\r\n"}, {"a\rb", "a\rb"}, {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(CLogWriter::WithCrLf(in), out) << in;
    }
}

TEST(LogWriter, WritesNothingUntilStartedThenAppendsWithPrefix) {
    TestPaths::ScopedTempDir folder;
    const auto path = folder.Path() / "CorvidTool.log";
    std::ofstream(path) << "earlier run\r\n";
    CLogWriter log;
    // The returned 9 is the length of value 42 with its line feed, yet the file keeps only the
    // earlier run.
    EXPECT_EQ(log.Write("value %d\n", 42), 9);
    EXPECT_EQ(ReadLog(path), "earlier run\r\n");

    log.Start(folder.Path());
    // Start removes the earlier log; the file appears on the first write.
    EXPECT_FALSE(std::filesystem::exists(path));
    log.Write("value %d\n", 42);
    // WriteText takes its text literally, so % and %s pass through unformatted.
    log.WriteText("100% %s text\r\n");
    log.Write("no line end");
    const std::string text = ReadLog(path);
    const std::regex expected(
        "\\d{4}/[ \\d]\\d/[ \\d]\\d [ \\d]\\d:\\d\\d:\\d\\d\\.\\d{3}   ID\\([ 0-9A-F]{8}\\) : "
        "value 42\r\n"
        "[^\n]{41}100% %s text\r\n"
        "[^\n]{41}no line end");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(LogWriter, LongMessagesAreCutAndThreadsDoNotInterleave) {
    TestPaths::ScopedTempDir folder;
    CLogWriter log;
    log.Start(folder.Path());
    const std::string huge(5000, 'x');
    // Write returns all 5001 formatted characters, but the file holds the 41-character prefix and
    // only kMessageLimit bytes of message.
    EXPECT_EQ(log.Write("%s\n", huge.c_str()), 5001);
    EXPECT_EQ(ReadLog(folder.Path() / "CorvidTool.log").size(), 41 + CLogWriter::kMessageLimit);

    std::filesystem::remove(folder.Path() / "CorvidTool.log");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i) {
                log.Write("thread %d line %d %s\n", t, i, "abcdefghijklmnopqrstuvwxyz");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::istringstream lines(ReadLog(folder.Path() / "CorvidTool.log"));
    std::string line;
    int count = 0;
    const std::regex whole("[^\n]{41}thread \\d line \\d+ abcdefghijklmnopqrstuvwxyz\r");
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        ++count;
    }
    // Four threads of 50 writes give 200 lines, each matching whole, so no write split another's
    // line.
    EXPECT_EQ(count, 200);
}

}  // namespace
