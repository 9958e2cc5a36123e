/*
 * Tests how a result set keeps failed items beside its named results, and how each failed item
 * becomes one line of text. KeepFailure stores an item with its value and limits; recording a
 * check's own name replaces the entries under it in Text, while the kept failures remain until
 * Remove or Clear drops them.
 */
#include <gtest/gtest.h>

#include "qa/CFailedItems.h"
#include "qa/CResultSet.h"

namespace {

// The check's own value replaces its item entries, as always; the failed items with their
// values and limits stay beside them until the check's results are removed.
TEST(FailedItems, OutliveTheChecksOwnNgUntilItsResultsAreRemoved) {
    CResultSet results;
    const CLineResultItem red{"CMOS Check.Front Red LED alone", "0.000 per drive step", "1.188", "",
                              "NG"};
    const CLineResultItem version{"Firmware Version Check.MAIN", "1.19", "1.20", "1.20", "NG"};
    results.Record("CMOS Check.Front Red LED Response test - Front Red data", "NG");
    results.KeepFailure(red);
    results.KeepFailure(version);
    results.Record("CMOS Check", "NG");

    EXPECT_EQ(results.Text(), "CMOS Check.result=NG\n");
    ASSERT_EQ(results.Failures().size(), 2u);
    EXPECT_EQ(results.Failures()[0].value, "0.000 per drive step");

    // Removing a check drops the failures under its name, here the CMOS item, and keeps the
    // firmware one; an empty name removes none.
    results.Remove("CMOS Check");
    ASSERT_EQ(results.Failures().size(), 1u);
    EXPECT_EQ(results.Failures()[0].name, "Firmware Version Check.MAIN");
    results.Remove("");
    EXPECT_EQ(results.Failures().size(), 1u);
    results.Clear();
    EXPECT_TRUE(results.Failures().empty());
}

TEST(FailedItems, LineNamesTheValueAndTheLimitsTheItemHas) {
    struct Case {
        CLineResultItem item;
        const char* line;
    };
    // A low limit alone reads as at least, a high one alone as at most, equal limits as expected,
    // and two different limits as a range.
    const Case cases[] = {
        {{"CMOS Check.Front Red LED Response test - Front Red data", "2552 / 2552", "", "127",
          "NG"},
         "CMOS Check.Front Red LED Response test - Front Red data: 2552 / 2552 (at most 127)"},
        {{"CMOS Check.Front Red LED alone", "0.000 per drive step", "1.188", "", "NG"},
         "CMOS Check.Front Red LED alone: 0.000 per drive step (at least 1.188)"},
        {{"Firmware Version Check.MAIN", "1.19", "1.20", "1.20", "NG"},
         "Firmware Version Check.MAIN: 1.19 (expected 1.20)"},
        {{"Factory.Regi On", "812", "700", "800", "NG"},
         "Factory.Regi On: 812 (limits 700 .. 800)"},
        // A value that only repeats the outcome says nothing more.
        {{"Sensor Check", "NG", "", "", "NG"}, "Sensor Check"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFailedItems::Line(c.item), c.line);
    }
    EXPECT_EQ(CFailedItems::Text({}), "");
    // Text puts a heading over the lines and indents each by two spaces; with no items it is
    // empty.
    EXPECT_EQ(CFailedItems::Text({cases[2].item}),
              "NG items:\n  Firmware Version Check.MAIN: 1.19 (expected 1.20)\n");
}

}  // namespace
