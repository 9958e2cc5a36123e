/*
 * Tests the line results file: records appended as one JSON object per line, read back both by
 * Python's json module and by CLineRecordJson::Parse. Further tests cover a partial last line left
 * by another writer, a write that fails part way, many processes appending at once, paths that are
 * not regular files, and the tool ini entry that names the file. Each test works in its own
 * temporary folder through the fixture's file path.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/CToolIniFile.h"
#include "qa/CLineRecordJson.h"
#include "qa/CLineResultsFile.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

using namespace std::chrono;

// Binary mode keeps the bytes exactly, so a missing or extra final line end shows.
std::string ReadResultsFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// getline drops each \n and yields no entry after a final one, so a file ending in a line end
// counts only its records.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

CLineRecord SampleRecord(const std::string& serial) {
    CLineRecord record;
    record.station = "checker";
    record.serial = serial;
    record.revision = "1.20";
    record.toolVersion = "0.1.0";
    // The start carries 120 ms, and adding 28.383 s moves 34.120 s past the minute to 02.503 s
    // past the next, so both times test millisecond precision.
    record.start = system_clock::time_point{sys_days{2026y / 12 / 13}} + 18h + 27min + 34s + 120ms;
    record.end = record.start + 28s + 383ms;
    // The first item has no limits, the second has both and the third only a low one, so each
    // optional JSON field is exercised.
    record.items = {
        {"Sensor Check", "OK", "", "", "OK"},
        {"CMOS Check.Front Red LED Response test - Front Red data", "1.02", "0.9", "1.1", "OK"},
        {"Firmware Version", "1.19", "1.20", "", "NG"}};
    record.passed = false;
    return record;
}

class LineResultsFileTest : public ::testing::Test {
protected:
    TestPaths::ScopedTempDir dir;
    std::filesystem::path file = dir.Path() / "line.jsonl";
};

TEST_F(LineResultsFileTest, RecordsReadBackThroughPythonsJsonReader) {
    // The serial mixes a quote, a line end, a control byte and the byte 0xff, which is not valid
    // UTF-8; the Python check expects the first three back unchanged and the last replaced by
    // U+FFFD.
    CLineRecord odd = SampleRecord("HX \"1\"\n\x01\xff");  // quote, line end, control, not UTF-8
    odd.station = "factory";
    odd.passed = true;
    odd.items = {};
    CLineResultsFile::Append(file, SampleRecord("HX1180001"));
    CLineResultsFile::Append(file, odd);

    // The script checks key order, times in UTC with milliseconds, the verdict word, low and high
    // left out when empty, and that the file ends with exactly one line end.
    const ExternalTool::Result result = ExternalTool::RunPython(
        R"(import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
assert lines[-1] == "", "the file ends with a line end"
a, b = [json.loads(line) for line in lines[:-1]]
assert list(a) == ["station", "serial", "start", "end", "toolVersion", "revision", "items",
                   "verdict"], list(a)
assert a["station"] == "checker" and a["serial"] == "HX1180001", a
assert a["start"] == "2026-12-13T18:27:34.120Z" and a["end"] == "2026-12-13T18:28:02.503Z", a
assert a["toolVersion"] == "0.1.0" and a["revision"] == "1.20" and a["verdict"] == "fail", a
assert a["items"][0] == {"name": "Sensor Check", "value": "OK", "outcome": "OK"}, a["items"]
assert a["items"][1]["low"] == "0.9" and a["items"][1]["high"] == "1.1", a["items"]
assert a["items"][2]["low"] == "1.20" and "high" not in a["items"][2], a["items"]
assert b["serial"] == "HX \"1\"\n\x01\ufffd", repr(b["serial"])
assert b["station"] == "factory" and b["verdict"] == "pass" and b["items"] == [], b
print("ok")
)",
        {file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;

    // And through our own reader, to the millisecond.
    const std::vector<std::string> lines = Lines(ReadResultsFile(file));
    ASSERT_EQ(lines.size(), 2u);
    std::string why;
    // Parse returns an empty result and fills why when a line does not read as a record.
    const auto back = CLineRecordJson::Parse(lines[0], why);
    ASSERT_TRUE(back) << why;
    const CLineRecord sample = SampleRecord("HX1180001");
    EXPECT_EQ(back->start, sample.start);
    EXPECT_EQ(back->end, sample.end);
    ASSERT_EQ(back->items.size(), 3u);
    EXPECT_EQ(back->items[1].name, sample.items[1].name);
    EXPECT_EQ(back->items[2].outcome, "NG");
    EXPECT_FALSE(back->passed);
}

TEST_F(LineResultsFileTest, ALineLeftOpenByAnotherWriterIsEndedFirst) {
    // The file is left with no final line end, as if another writer had stopped mid-line.
    WriteAll(file, "{\"station\":\"checker\",\"ser");
    // Append first ends the open line, so the fragment stays as its own unreadable line and the
    // new record starts a line of its own.
    CLineResultsFile::Append(file, SampleRecord("HX1180002"));
    const std::vector<std::string> lines = Lines(ReadResultsFile(file));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"station\":\"checker\",\"ser");
    std::string why;
    EXPECT_TRUE(CLineRecordJson::Parse(lines[1], why)) << why;
    EXPECT_EQ(ReadResultsFile(file).back(), '\n');
}

TEST_F(LineResultsFileTest, AFailedWriteLeavesTheFileAsItWas) {
    // A line left open as well: the line end added for it must go again too.
    const std::string before = "{\"kept\":1}\n{\"open";
    WriteAll(file, before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child so that it and its failure never touch the test process; the
    // child ends only through _exit, which never returns into the test runner.
    if (child == 0) {
        // A file size limit a few bytes past the end stands for a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // Ten bytes past the current size leaves room for the added line end but not for the
        // record.
        const rlimit limit{static_cast<rlim_t>(before.size() + 10),
                           static_cast<rlim_t>(before.size() + 10)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            CLineResultsFile::Append(file, SampleRecord("HX1180003"));
        } catch (const std::runtime_error& error) {
            // The exit code tells the parent what happened: 0 for an error naming the file, 2 for
            // one that does not, 1 for no error at all.
            const std::string message = error.what();
            ::_exit(message.find(file.string()) != std::string::npos ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error thrown, 2: the message misses the file";
    // Both the record's bytes and the line end added for the open line must be gone.
    EXPECT_EQ(ReadResultsFile(file), before);
}

TEST_F(LineResultsFileTest, TwentyProcessesAppendingLeaveOnlyWholeLines) {
    constexpr int kProcesses = 20;
    constexpr int kRecordsEach = 5;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            for (int r = 0; r < kRecordsEach; ++r) {
                CLineRecord record =
                    SampleRecord("P" + std::to_string(p) + "R" + std::to_string(r));
                // Long enough that one write could not be atomic by luck.
                record.items.resize(
                    200, CLineResultItem{"Item " + std::to_string(p), "1", "", "", "OK"});
                // A throw is noted in the exit code instead of ending the child, so the remaining
                // records are still tried.
                try {
                    CLineResultsFile::Append(file, record);
                } catch (...) {
                    code = 1;
                }
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> lines = Lines(ReadResultsFile(file));
    // Twenty processes of five records each must give exactly 100 lines; each must parse whole
    // with its 200 items, and 100 distinct serials show that no record was lost or doubled.
    ASSERT_EQ(lines.size(), std::size_t{kProcesses * kRecordsEach});
    std::set<std::string> serials;
    for (const std::string& line : lines) {
        std::string why;
        const auto record = CLineRecordJson::Parse(line, why);
        ASSERT_TRUE(record) << why;
        EXPECT_EQ(record->items.size(), 200u);
        serials.insert(record->serial);
    }
    EXPECT_EQ(serials.size(), std::size_t{kProcesses * kRecordsEach});
    // Readable by the line's other accounts (within the umask).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The permission bits must be 0644 less the umask, for example 0644 itself with a umask of
    // 022.
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

TEST_F(LineResultsFileTest, WhatIsNotARegularFileIsRefusedNamingIt) {
    const std::filesystem::path folder = dir.Path() / "folder";
    std::filesystem::create_directory(folder);
    const std::filesystem::path fifo = dir.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder, a FIFO and a path under a missing folder must each throw an error naming the path;
    // for the FIFO this also means Append returns instead of waiting for a reader.
    for (const auto& path : {folder, fifo, dir.Path() / "missing" / "line.jsonl"}) {
        try {
            CLineResultsFile::Append(path, SampleRecord("HX1"));
            ADD_FAILURE() << path << " was written";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
                << error.what();
        }
    }
    // A link the operator made is followed to the file.
    std::filesystem::create_symlink(file, dir.Path() / "link.jsonl");
    // The link's target does not exist yet in this test, so this Append creates the file through
    // the link.
    CLineResultsFile::Append(dir.Path() / "link.jsonl", SampleRecord("HX1"));
    EXPECT_EQ(Lines(ReadResultsFile(file)).size(), 1u);
}

TEST_F(LineResultsFileTest, TheToolIniNamesTheFile) {
    const std::filesystem::path ini = dir.Path() / "hxd118tool.ini";
    struct Case {
        const char* contents;
        std::filesystem::path expected;
    };
    // No entry, or an empty one, gives an empty path; an absolute path is kept, and a relative one
    // is taken from the ini file's folder.
    const Case cases[] = {
        {"", {}},
        {"[Line Results]\nFile=\n", {}},
        {"[Line Results]\nFile=/srv/line/results.jsonl\n", "/srv/line/results.jsonl"},
        {"[Line Results]\nFile=results.jsonl\n", dir.Path() / "results.jsonl"},
    };
    for (const Case& c : cases) {
        WriteAll(ini, c.contents);
        EXPECT_EQ(CLineResultsFile::FromToolIni(CToolIniFile(ini)), c.expected) << c.contents;
    }
}

}  // namespace
