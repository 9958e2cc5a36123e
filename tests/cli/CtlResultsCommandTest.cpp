/*
 * Writes result records for two stations through CLineResultsFile and runs the results command on
 * them with no scanner behind the device. The expected counts follow from which serials have
 * several records and what each serial's earliest verdict was. The factory file ends in a cut-off
 * record, and a serial holds an escape sequence. Further cases check exit codes for unreadable
 * files and bad usage.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cli/CtlRunner.h"
#include "qa/CLineResultsFile.h"
#include "support/TestPaths.h"

namespace {

using namespace std::chrono;

class CtlResults : public ::testing::Test {
protected:
    // Appends one record as the stations do; the minute orders the records.
    void Append(const std::filesystem::path& file, const char* station, const std::string& serial,
                int minute, bool passed, const char* ngItem = nullptr) {
        CLineRecord record;
        record.station = station;
        record.serial = serial;
        record.revision = "1.20";
        record.toolVersion = "0.1.0";
        // Every record falls on one fixed day, and only the minute differs between calls; each
        // record lasts 20 s.
        record.start = system_clock::time_point{sys_days{2026y / 12 / 14}} + minutes{minute};
        record.end = record.start + 20s;
        record.items.push_back({"Sensor Check", "OK", "", "", "OK"});
        // The NG item is extra detail; the verdict comes from passed alone.
        if (ngItem != nullptr) {
            record.items.push_back({ngItem, "0.42", "0.9", "1.1", "NG"});
        }
        record.passed = passed;
        CLineResultsFile::Append(file, record);
    }
    TestPaths::ScopedTempDir dir;
    std::filesystem::path checker = dir.Path() / "checker.jsonl";
    std::filesystem::path factory = dir.Path() / "factory.jsonl";
};

TEST_F(CtlResults, SummarisesTheFilesOfBothStationsWithoutAScanner) {
    Append(checker, "checker", "HX1", 0, true);
    Append(checker, "checker", "HX2", 1, false, "CMOS Check");
    Append(checker, "checker", "HX2", 2, true);
    Append(checker, "checker", "HX3", 3, true);
    Append(factory, "factory", "HX1", 10, false, "Lamp");
    // A serial number that would clear the terminal is shown escaped.
    Append(factory, "factory", "HX\x1b[2J", 11, true);
    Append(factory, "factory", "HX\x1b[2J", 12, true);
    // Appends a partial record with no newline, which becomes the fourth line of factory.jsonl.
    std::ofstream(factory, std::ios::app) << "{\"station\":\"fact";

    // No scanner behind the still-image device: the command does not need one, nor a level.
    const CtlRun json =
        RunCtl({"--device", "sti", "--json", "results", checker.string(), factory.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto result = json.Json();
    // Four serials and seven records. First verdicts pass for HX1, HX3 and the escaped serial but
    // not for HX2, so 3 of 4 gives 0.75.
    EXPECT_EQ(result["scanners"], 4);
    EXPECT_EQ(result["records"], 7);
    EXPECT_EQ(result["passed_first_time"], 3);
    EXPECT_DOUBLE_EQ(result["first_pass_yield"].get<double>(), 0.75);
    // The failures are HX2 at checker and HX1 at factory. The three serials with two records each
    // are the retests, HX1 first, and its second outcome is the factory failure.
    EXPECT_EQ(result["failures"].size(), 2u);
    EXPECT_EQ(result["retests"].size(), 3u);
    EXPECT_EQ(result["retests"][0]["serial"], "HX1");
    EXPECT_EQ(result["retests"][0]["outcomes"][1]["station"], "factory");
    EXPECT_EQ(result["retests"][0]["outcomes"][1]["verdict"], "fail");
    // At checker, first verdicts pass for HX1 and HX3 but not HX2; factory saw two serials.
    EXPECT_EQ(result["stations"]["checker"]["passed_first_time"], 2);
    EXPECT_EQ(result["stations"]["factory"]["scanners"], 2);
    ASSERT_EQ(result["damaged_lines"].size(), 1u);
    EXPECT_EQ(result["damaged_lines"][0]["line"], 4);

    const CtlRun text = RunCtl({"--device", "sti", "results", checker.string(), factory.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "Scanners tested:  4\n")) << text.out;
    EXPECT_TRUE(Contains(text.out, "First-pass yield: 75.0 % (3 of 4)\n")) << text.out;
    EXPECT_TRUE(Contains(text.out, "HX2: fail (checker), pass (checker)\n")) << text.out;
    EXPECT_TRUE(Contains(text.out, "Station factory:\n")) << text.out;
    // In text output a damaged line is shown as path:line:.
    EXPECT_TRUE(Contains(text.out, factory.string() + ":4: ")) << text.out;
    EXPECT_FALSE(Contains(text.out, "\x1b")) << "escape sequence reached the terminal";
    // The escape byte is printed as the text \x1B, so the sequence is visible but not acted on.
    EXPECT_TRUE(Contains(text.out, "HX\\x1B[2J: pass (factory), pass (factory)")) << text.out;
}

TEST_F(CtlResults, AFileThatCannotBeReadFailsAndUsageErrorsExitTwo) {
    Append(checker, "checker", "HX1", 0, true);
    const CtlRun missing = RunCtl({"results", checker.string(), (dir.Path() / "none").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Contains(missing.err, (dir.Path() / "none").string())) << missing.err;

    // A folder in place of a file fails with 1; under --json the error goes to standard output as
    // JSON.
    const CtlRun folder = RunCtl({"--json", "results", dir.Path().string()});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(Contains(folder.out, "\"error\"")) << folder.out;

    // No file at all, or an unknown option, is bad usage.
    EXPECT_EQ(RunCtl({"results"}).status, 2);
    EXPECT_EQ(RunCtl({"results", "--bogus", checker.string()}).status, 2);
}

}  // namespace
