/*
 * Tests CCheckerStart::Run against the simulated scanner of ScannerFixture. RunWith connects,
 * scripts the page F0h inquiry either to fail with sense data or to return 48 zero bytes, and
 * scripts the diagnostic result with a given code. It then runs the start and checks the first
 * command logged. A failed inquiry still lets the checks run and sets inquiryError, while a
 * hardware error code stops them and names the unit.
 */
#include <gtest/gtest.h>

#include "Scanner/ScannerFixture.h"
#include "qa/CCheckerStart.h"

namespace {

using scanner_test::DiagnosticResult;

class CheckerStartTest : public scanner_test::ScannerFixture {
protected:
    CCheckerStart RunWith(bool inquiryFails, std::uint32_t code) {
        Connect();
        auto& inquiry = sti->Always(commands::InquiryPageF0(0x30));
        if (inquiryFails) {
            inquiry.Sense(5, 0x24, 0);
        } else {
            inquiry.Reply(std::vector<Byte>(0x30, 0));
        }
        sti->Always(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(code));
        const CCheckerStart start = CCheckerStart::Run(*scanner);
        // The checker's inquiry asks for 48 bytes of page F0h.
        EXPECT_EQ(sti->Log().front().cdb, (std::vector<Byte>{0x12, 0x01, 0xF0, 0x00, 0x30, 0x00}));
        return start;
    }
};

TEST_F(CheckerStartTest, AllWellLetsTheChecksRun) {
    const CCheckerStart start = RunWith(false, 0);
    EXPECT_TRUE(start.MayCheck());
    EXPECT_EQ(start.inquiryError, "");
}

TEST_F(CheckerStartTest, AFailedInquiryIsShownAndTheChecksStillRun) {
    const CCheckerStart start = RunWith(true, 0);
    EXPECT_TRUE(start.MayCheck());
    EXPECT_NE(start.inquiryError, "");
}

TEST_F(CheckerStartTest, AHardwareErrorStopsTheChecksNamingTheUnit) {
    // Code 0x0E20 must stop the checks, and the message must contain "Main Motor Error".
    const CCheckerStart start = RunWith(false, 0x0E20);
    EXPECT_FALSE(start.MayCheck());
    EXPECT_NE(start.hardwareError.find("Main Motor Error"), std::string::npos)
        << start.hardwareError;
}

}  // namespace
