/*
 * Checks CResultSet, which holds results under dotted names such as a check and its item, prints
 * them as "name.result=value" lines, and judges the whole set. Recording a name drops the entries
 * whose names begin with it, Remove drops by the same kind of prefix, LookUp needs the exact name,
 * and any entry with the value NG fails the set. The last test records, judges and prints from
 * four threads at once to show that no entry is lost.
 */
#include <gtest/gtest.h>

#include <thread>

#include "qa/CResultSet.h"

namespace {

TEST(ResultSet, RecordingACheckReplacesItsValueAndRemovesItsItems) {
    CResultSet results;
    results.Record("Sensor Check.Sensor Off check", "OK");
    results.Record("CMOS Check", "OK");
    results.Record("Sensor Check.Sensor ON check", "NG");
    // Recording the check itself drops both of its item entries recorded above; recording it again
    // replaces the value, so only one Sensor Check line remains.
    results.Record("Sensor Check", "NG");
    results.Record("Sensor Check", "OK");

    EXPECT_EQ(results.Text(), "CMOS Check.result=OK\nSensor Check.result=OK\n");
    EXPECT_EQ(results.LookUp("Sensor Check"), "OK");
    EXPECT_EQ(results.LookUp("Sensor Check.Sensor ON check"), "");
}

// LookUp does not fall back to a shorter name. Remove matches any name starting with the given
// text, even a part of a word like "CMOS", while an empty text removes nothing.
TEST(ResultSet, LookUpNeedsTheWholeNameAndAnEmptyRemoveKeepsEverything) {
    CResultSet results;
    results.Record("CMOS Check.Front Red LED Response test - Front Red data", "NG");
    EXPECT_EQ(results.LookUp("CMOS Check"), "");
    EXPECT_EQ(results.LookUp("CMOS Check.Front Red LED Response test - Front Red data"), "NG");
    results.Remove("");
    EXPECT_EQ(results.Entries().size(), 1u);
    results.Remove("CMOS");
    EXPECT_TRUE(results.Entries().empty());
}

// An empty set passes, and only the exact value NG fails: "NGX" does not count as a failure.
TEST(ResultSet, OneNgAnywhereFailsTheWhole) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> records;
        bool pass;
    };
    const Case cases[] = {
        {{}, true},
        {{{"CMOS Check", "OK"}, {"Sensor Check", "OK"}}, true},
        {{{"CMOS Check", "OK"}, {"Sensor Check.Sensor ON check", "NG"}}, false},
        {{{"Firmware Version Check", "NG"}}, false},
        {{{"USS Check", "NGX"}}, true},
    };
    for (const Case& c : cases) {
        CResultSet results;
        for (const auto& [name, value] : c.records) {
            results.Record(name, value);
        }
        EXPECT_EQ(results.AllPass(), c.pass) << results.Text();
    }
}

TEST(ResultSet, StateWordTellsNgFromNotRun) {
    CResultSet results;
    results.Record("CMOS Check", "NG");
    results.Record("Sensor Check", "OK");
    const std::pair<const char*, const char*> cases[] = {
        {"CMOS Check", "NG"},
        {"Sensor Check", "OK"},
        {"Firmware Version Check", "not run"},
    };
    // A name that was never recorded looks up empty, and StateWord turns that into "not run"
    // rather than a failure.
    for (const auto& [name, word] : cases) {
        EXPECT_EQ(CResultSet::StateWord(results.LookUp(name)), word) << name;
    }
}

TEST(ResultSet, SplitsAnEntryAtItsResultMark) {
    std::string name, value;
    // The name keeps its own dots and the split happens at the ".result=" mark; a text without the
    // mark gives false.
    ASSERT_TRUE(CResultSet::Split(
        "CMOS Check.Front Red LED Response test - Front Blue data.result=NG", name, value));
    EXPECT_EQ(name, "CMOS Check.Front Red LED Response test - Front Blue data");
    EXPECT_EQ(value, "NG");
    EXPECT_FALSE(CResultSet::Split("no mark", name, value));
}

TEST(ResultSet, WritersOnSeveralThreadsLoseNothing) {
    CResultSet results;
    std::vector<std::thread> writers;
    // Each thread records 200 names no other thread uses, so all 4 × 200 entries must remain when
    // the threads are done.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&results, t] {
            for (int i = 0; i < 200; ++i) {
                results.Record("Check " + std::to_string(t) + "." + std::to_string(i), "OK");
                (void)results.AllPass();
                (void)results.Text();
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(results.Entries().size(), 4u * 200u);
}

}  // namespace
