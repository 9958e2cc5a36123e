/*
 * Checks CMemoryProfileStore lookups: section and key names match regardless of case, a missing
 * key or one stored as the other type gives the caller's default, and each Set counts one write.
 */
#include "base/CMemoryProfileStore.h"

#include <gtest/gtest.h>

namespace {

TEST(CMemoryProfileStore, NamesIgnoreCaseAndMissingOrMismatchedValuesGiveDefault) {
    CMemoryProfileStore store;
    EXPECT_EQ(store.GetInt("Scanner", "XResolution", 600), 600);
    EXPECT_EQ(store.GetString("Scanner", "Log File", "none"), "none");

    store.SetInt("Scanner", "XResolution", 300);
    store.SetString("General", "Key", "EGRET");
    EXPECT_EQ(store.GetInt("SCANNER", "xresolution", 600), 300);
    EXPECT_EQ(store.GetString("general", "KEY", ""), "EGRET");
    EXPECT_EQ(store.GetInt("General", "Key", 7), 7);
    EXPECT_EQ(store.GetString("Scanner", "XResolution", "d"), "d");
    EXPECT_TRUE(store.Contains("scanner", "XRESOLUTION"));
    // Two Set calls make two writes; the Get and Contains calls add none.
    EXPECT_EQ(store.WriteCount(), 2);
}

}  // namespace
