/*
 * Checks that CScannerProfileSettings reads its entries from the "Scanner" section of a profile
 * store and falls back to built-in defaults for entries the store lacks. It also checks that Save
 * writes back only entries that changed and are meant to be saved. Each entry has a fixed type,
 * and an unknown name or the wrong type throws std::out_of_range.
 */
#include "commands/CScannerProfileSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/CMemoryProfileStore.h"

namespace {

TEST(CScannerProfileSettings, LoadTakesStoredValuesAndDefaultsForTheRest) {
    CMemoryProfileStore store;
    store.SetInt("Scanner", "XResolution", 300);
    store.SetString("Scanner", "Log File", "scan.log");
    CScannerProfileSettings settings;
    // Only XResolution and Log File are in the store, so every other value checked below is a
    // built-in default.
    settings.Load(store);
    EXPECT_EQ(settings.Int("XResolution"), 300);
    EXPECT_EQ(settings.Int("YResolution"), 600);
    EXPECT_EQ(settings.Int("Window Width Default"), 5104);
    EXPECT_EQ(settings.Int("RGB Defalut Value"), 16);
    EXPECT_EQ(settings.Int("DFD Default Target Light Range"), 2);
    EXPECT_EQ(settings.String("Log File"), "scan.log");
    EXPECT_EQ(settings.String("Checker Log File"), "");
    // Loading is not a modification, so a value taken from the store counts as unchanged.
    EXPECT_FALSE(settings.IsModified("XResolution"));
}

TEST(CScannerProfileSettings, SaveWritesOnlyChangedKeptValues) {
    CMemoryProfileStore store;
    CScannerProfileSettings settings;
    settings.Load(store);
    settings.SetInt("XResolution", 400);
    settings.SetInt("DFD Default Paper", 1);  // loaded only, never written
    settings.SetString("Checker Log File", "check.log");
    settings.SetInt("Gain Min", 0);  // same as loaded
    // Two writes are expected. The DFD entry is never saved, and Gain Min was set to its loaded
    // value, which is not a change.
    settings.Save(store);

    EXPECT_EQ(store.WriteCount(), 2);
    EXPECT_EQ(store.GetInt("Scanner", "XResolution", 0), 400);
    EXPECT_EQ(store.GetString("Scanner", "Checker Log File", ""), "check.log");
    EXPECT_FALSE(store.Contains("Scanner", "DFD Default Paper"));
    EXPECT_FALSE(store.Contains("Scanner", "Gain Min"));

    // Save clears the changed state, so a second Save with no new Set writes nothing.
    settings.Save(store);  // nothing changed since
    EXPECT_EQ(store.WriteCount(), 2);
}

TEST(CScannerProfileSettings, UnknownEntriesAreProgrammingErrors) {
    CScannerProfileSettings settings;
    // A misspelled name, an int read of a string entry and a string write to an int entry all
    // throw.
    EXPECT_THROW(settings.Int("XResolutoin"), std::out_of_range);
    EXPECT_THROW(settings.Int("Log File"), std::out_of_range);
    EXPECT_THROW(settings.SetString("XResolution", "x"), std::out_of_range);
}

}  // namespace
