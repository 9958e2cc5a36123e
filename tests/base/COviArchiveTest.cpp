/*
 * Tests the archived profile values: the base, long and string kinds report type tags 0, 1 and 2.
 * A value read from a store remembers its section and key, and Save writes it back only when it
 * differs from what was loaded.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/CMemoryProfileStore.h"
#include "base/COviArchiveLong.h"
#include "base/COviArchiveString.h"

namespace {

TEST(COviArchive, TypeTagsAndModifiedMarks) {
    const std::unique_ptr<COviArchive> values[] = {std::make_unique<COviArchive>(),
                                                   std::make_unique<COviArchiveLong>(5),
                                                   std::make_unique<COviArchiveString>("a")};
    for (int tag = 0; tag < 3; ++tag) {
        EXPECT_EQ(values[tag]->TypeTag(), tag);
        EXPECT_FALSE(values[tag]->IsModified());
    }
}

TEST(COviArchive, SavesOnlyWhatChangedUnderTheRememberedPlace) {
    CMemoryProfileStore store;
    store.SetInt("General", "WRITELOG", 1);
    store.SetString("Hardware", "Address BYTE(0)", "1000");
    const int written = store.WriteCount();

    COviArchiveLong log;
    COviArchiveString address;
    // Read matches names regardless of case and returns the stored value, or the default when the
    // key is absent.
    EXPECT_EQ(log.Read(store, "general", "writelog", 0), 1);
    EXPECT_EQ(address.Read(store, "Hardware", "Address BYTE(0)", ""), "1000");
    COviArchiveLong missing;
    EXPECT_EQ(missing.Read(store, "General", "Missing", 7), 7);

    // Read and saved without change; changed and changed back: nothing is written.
    log.Save(store);
    // Setting the text back to the loaded value leaves it unmodified, so its Save writes nothing.
    address.Set("2000");
    address.Set("1000");
    address.Save(store);
    missing.Save(store);
    EXPECT_EQ(store.WriteCount(), written);

    log.Set(0);
    address.Set("2000");
    EXPECT_TRUE(log.IsModified());
    log.Save(store);
    address.Save(store);
    // Exactly the two changed values are written, one write each.
    EXPECT_EQ(store.WriteCount(), written + 2);
    EXPECT_EQ(store.GetInt("General", "WRITELOG", 9), 0);
    EXPECT_EQ(store.GetString("Hardware", "Address BYTE(0)", ""), "2000");
    // Saved means loaded: a second save writes nothing.
    EXPECT_FALSE(log.IsModified());
    log.Save(store);
    EXPECT_EQ(store.WriteCount(), written + 2);
}

}  // namespace
