/*
 * Opens a simulated scanner through SimCommandObject and checks two things. A 36-byte INQUIRY must
 * return the product text at byte 8. An unknown operation code must throw CCmdError that matches
 * (5, 0x20, 0).
 */
#include <gtest/gtest.h>

#include "device/CCmdError.h"
#include "support/SimCommandObject.h"
#include "support/TestPaths.h"

TEST(SimSmoke, InquiryAndUnknownCommandThroughTheTransport) {
    TestPaths::ScopedTempDir dir;
    CSimScanner scanner(dir.Path());
    SimCommandObject transport(scanner);
    ASSERT_TRUE(transport.Open());

    CMsgBuffer inquiry(36);
    EXPECT_EQ(transport.DataIn(CCDB{0x12, 0, 0, 0, 36, 0}, inquiry), 36);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry.Data()) + 8, 15),
              "NORVEL  HXD-118");

    try {
        transport.NoData(CCDB{0x77, 0, 0, 0, 0, 0});
        FAIL() << "an unknown operation code must fail";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(5, 0x20, 0));
    }
}
