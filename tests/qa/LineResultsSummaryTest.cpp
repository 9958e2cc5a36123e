/*
 * Checks how CLineResultsSummary::Read turns one or more files of JSON record lines into counts of
 * scanners, records, first-pass yield, failing items and retests, both for the whole line and per
 * station, and how it reports lines it cannot use. Each test writes its files into the fixture's
 * directory with Plant and builds every line with Line, which serializes a CLineRecord through
 * CLineRecordJson::ToLine. Records are ordered by start time, not by file or position, and that
 * order decides which record counts as a scanner's first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "qa/CLineRecordJson.h"
#include "qa/CLineResultsSummary.h"
#include "support/TestPaths.h"

namespace {

using namespace std::chrono;

// One record line; the minute orders the records (start = 08:00 + minute).
std::string Line(const char* station, const char* serial, int minute, bool passed,
                 std::vector<std::string> ngItems = {}) {
    CLineRecord record;
    record.station = station;
    record.serial = serial;
    record.revision = "1.20";
    record.toolVersion = "0.1.0";
    // The day and hour are fixed, so only the minute moves the start: minute 3 starts three
    // minutes after minute 0, whatever file or line it sits in.
    record.start = system_clock::time_point{sys_days{2026y / 12 / 14}} + 8h + minutes{minute};
    record.end = record.start + 30s;
    // Every record carries one passing item; each name in ngItems adds an item whose value lies
    // below its low limit and is marked NG.
    record.items.push_back({"Sensor Check", "OK", "", "", "OK"});
    for (const std::string& item : ngItems) {
        record.items.push_back({item, "0.42", "0.9", "1.1", "NG"});
    }
    // The verdict is set apart from the items, so a record can fail with no NG item, as the B
    // record in the damaged-lines test does.
    record.passed = passed;
    // The newline added here is what makes each record one line of the file.
    return CLineRecordJson::ToLine(record) + "\n";
}

// The record with its start moved into the year 4052.
std::string FarFuture(std::string line) {
    // The 9 skipped characters are the quoted key, the colon and the opening quote, so the replace
    // covers exactly the four digits of the year; the line must contain that start field.
    const std::size_t year = line.find("\"start\":\"2026");
    return line.replace(year + 9, 4, "4052");
}

class LineResultsSummaryTest : public ::testing::Test {
protected:
    // Binary mode writes the text byte for byte, so NUL bytes and line ends reach the file as
    // given.
    std::filesystem::path Plant(const char* name, const std::string& text) {
        const auto path = dir.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TestPaths::ScopedTempDir dir;
};

// First records by start time are A pass, B fail, C pass and the one without a serial pass, giving
// 3 of 4 = 0.75. The six records hold two CMOS failures and one firmware failure. Only B has more
// than one record, so it is the only retest, with its outcomes in time order: fail, fail, pass.
TEST_F(LineResultsSummaryTest, CountsScannersYieldFailuresAndRetests) {
    // Four scanners: A passes; B fails twice on CMOS, then passes; C passes; one without a
    // serial number passes. Three of four passed their first record.
    const auto file =
        Plant("line.jsonl", Line("checker", "A", 0, true) +
                                Line("checker", "B", 1, false, {"CMOS Check"}) +
                                Line("checker", "C", 2, true) +
                                Line("checker", "B", 3, false, {"CMOS Check", "Firmware Version"}) +
                                Line("checker", "", 4, true) + Line("checker", "B", 5, true));
    const CLineResultsSummary summary = CLineResultsSummary::Read({file});
    const auto& all = summary.All();
    EXPECT_EQ(all.scanners, 4);
    EXPECT_EQ(all.records, 6);
    EXPECT_EQ(all.passedFirstTime, 3);
    EXPECT_DOUBLE_EQ(all.FirstPassYield(), 0.75);
    ASSERT_EQ(all.failures.size(), 2u);
    EXPECT_EQ(all.failures[0].item, "CMOS Check");
    EXPECT_EQ(all.failures[0].count, 2);
    EXPECT_EQ(all.failures[1].item, "Firmware Version");
    EXPECT_EQ(all.failures[1].count, 1);
    ASSERT_EQ(all.retests.size(), 1u);
    EXPECT_EQ(all.retests[0].serial, "B");
    ASSERT_EQ(all.retests[0].outcomes.size(), 3u);
    EXPECT_FALSE(all.retests[0].outcomes[0].passed);
    EXPECT_FALSE(all.retests[0].outcomes[1].passed);
    EXPECT_TRUE(all.retests[0].outcomes[2].passed);
    // With every record from one station, no per-station breakdown is kept.
    EXPECT_TRUE(summary.Stations().empty()) << "one station: no figures per station";
    EXPECT_TRUE(summary.Damaged().empty());
}

// By time, B's first record is the checker failure at minute 1 and D's is the checker pass at
// minute 2, so one of two passed first. Both serials have two records and so both are retests. At
// the factory alone, B passes and D fails with one record each, so it has one first pass and no
// retests.
TEST_F(LineResultsSummaryTest, TwoStationsFilesAreMergedInTimeOrderAndSplitByStation) {
    // The factory file is read first, but the checker tested B before the factory did.
    const auto factory = Plant("factory.jsonl", Line("factory", "B", 10, true) +
                                                    Line("factory", "D", 11, false, {"Lamp"}));
    const auto checker = Plant("checker.jsonl", Line("checker", "B", 1, false, {"CMOS Check"}) +
                                                    Line("checker", "D", 2, true));
    const CLineResultsSummary summary = CLineResultsSummary::Read({factory, checker});
    EXPECT_EQ(summary.All().scanners, 2);
    EXPECT_EQ(summary.All().passedFirstTime, 1);  // D passed the checker first
    ASSERT_EQ(summary.All().retests.size(), 2u);
    EXPECT_EQ(summary.All().retests[0].outcomes[0].station, "checker");
    EXPECT_FALSE(summary.All().retests[0].outcomes[0].passed);
    ASSERT_EQ(summary.Stations().size(), 2u);
    const auto& atFactory = summary.Stations().at("factory");
    EXPECT_EQ(atFactory.scanners, 2);
    EXPECT_EQ(atFactory.passedFirstTime, 1);
    EXPECT_TRUE(atFactory.retests.empty());
    ASSERT_EQ(atFactory.failures.size(), 1u);
    EXPECT_EQ(atFactory.failures[0].item, "Lamp");
    EXPECT_EQ(summary.Stations().at("checker").passedFirstTime, 1);
}

TEST_F(LineResultsSummaryTest, DamagedLinesAreReportedByFileAndLineAndSkipped) {
    const std::string record = Line("checker", "A", 0, true);
    const auto file =
        Plant("line.jsonl", record + "{\"station\":\"checker\",\"ser\n" +  // cut off by a crash
                                "\n" +                                     // blank: ignored
                                "[1,2]\n" +                                // JSON, not a record
                                "{\"station\":\"checker\"}\n" + std::string(3, '\0') + "\n" +
                                std::string(CLineResultsSummary::kLongestLine + 10, 'x') + "\n" +
                                FarFuture(record) +  // past the years the clock can hold
                                Line("checker", "B", 1, false) +
                                record.substr(0, record.size() - 1));  // whole but no line end
    const CLineResultsSummary summary = CLineResultsSummary::Read({file});
    EXPECT_EQ(summary.All().records, 3);
    std::vector<std::size_t> lines;
    for (const auto& damaged : summary.Damaged()) {
        EXPECT_EQ(damaged.file, file);
        EXPECT_FALSE(damaged.reason.empty());
        lines.push_back(damaged.line);
    }
    // Line numbers count from 1 and include the blank line.
    EXPECT_EQ(lines, (std::vector<std::size_t>{2, 4, 5, 6, 7, 8}));
}

TEST_F(LineResultsSummaryTest, AFileOfManyBrokenLinesKeepsTheFirstAndCountsThemAll) {
    std::string text = Line("checker", "A", 0, true);
    for (int i = 0; i < 5000; ++i) {
        text += "x\n";
    }
    const CLineResultsSummary summary = CLineResultsSummary::Read({Plant("line.jsonl", text)});
    EXPECT_EQ(summary.All().records, 1);
    EXPECT_EQ(summary.DamagedCount(), 5000u);
    ASSERT_EQ(summary.Damaged().size(), CLineResultsSummary::kDamagedKept);
    EXPECT_EQ(summary.Damaged().front().line, 2u);
    EXPECT_EQ(summary.Damaged().back().line, CLineResultsSummary::kDamagedKept + 1);
}

TEST_F(LineResultsSummaryTest, AFileThatCannotBeReadIsAnErrorNamingIt) {
    // A missing file and a directory must both make Read throw a runtime_error whose text contains
    // the path.
    for (const auto& path : {dir.Path() / "missing.jsonl", dir.Path()}) {
        try {
            CLineResultsSummary::Read({path});
            // Reached only when Read returned instead of throwing.
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
        }
    }
}

}  // namespace
