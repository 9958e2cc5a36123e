/*
 * Tests CScanner and CScannerCorvid against ScriptedTransport fakes, with sti and scsi from
 * ScannerFixture standing for the still-image and ASPI paths. Each test scripts replies or sense
 * data, makes a scanner call, then checks the logged command blocks and the scanner's state. Open
 * tries the still-image transport first and ASPI only when that fails, then identifies the unit
 * with test-unit-ready, inquiry, capability page reads and a mode select, which fill identity
 * texts, the flash map and the settings fields. A hardware sense leads to one diagnostic read,
 * whose code names the failing unit in the error text. Later groups cover command block layouts,
 * big-endian values, the error log, saving scan settings and translated texts.
 */
#include "Scanner/CScanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "ScannerFixture.h"
#include "base/CMemoryProfileStore.h"
#include "base/Translate.h"
#include "commands/Commands.h"
#include "support/ScriptedTransport.h"

namespace {

using namespace scanner_test;

// ---- Connecting ---------------------------------------------------------------------------

TEST_F(ScannerFixture, ConnectsThroughStillImageFirst) {
    scanner->SetDeviceNames({std::string(CScanner::kStillImageDeviceName)});
    Connect();
    EXPECT_EQ(scanner->ActiveTransport(), CScanner::Transport::StillImage);
    EXPECT_EQ(scanner->DeviceName(), "STI\\NORVEL HXD-118 USB");
    EXPECT_TRUE(scanner->IsConnected());
    // The ASPI transport is never opened once the still-image one succeeds.
    EXPECT_EQ(scsi->OpenCount(), 0);
    // The transports ask the scanner object for the names it wants.
    EXPECT_EQ(sti->WantedDeviceName(0), "STI\\NORVEL HXD-118 USB");
    // Only one name was set, so index 1 gives an empty string.
    EXPECT_EQ(scsi->WantedDeviceName(1), "");

    scanner->Close();
    EXPECT_FALSE(scanner->IsConnected());
    EXPECT_FALSE(sti->IsOpen());
    // The model label outlives Close.
    EXPECT_EQ(scanner->ModelLabel(), "HXD-118");
}

TEST_F(ScannerFixture, FallsBackToAspiAndRoutesEveryLaterCommandThere) {
    sti->SetOpenResult(false);
    scsi->Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
    ASSERT_TRUE(scanner->Open(0u));
    EXPECT_EQ(scanner->ActiveTransport(), CScanner::Transport::Aspi);
    EXPECT_EQ(scanner->DeviceName(), "ASPI 0:1:0 NORVEL HXD-118");
    // The status word here is 0xFFFF, not a value scripted on sti.
    EXPECT_EQ(scanner->StatusWord(), 0xFFFFu);

    scsi->ClearLog();
    scanner->TestUnitReady();
    // After the fallback every command goes to scsi only, and the still-image log stays empty.
    EXPECT_EQ(scsi->Blocks(), (std::vector<Bytes>{commands::TestUnitReady().Vector()}));
    EXPECT_TRUE(sti->Log().empty());
}

TEST_F(ScannerFixture, NeitherTransportOpensSoNothingIsSent) {
    sti->SetOpenResult(false);
    scsi->SetOpenResult(false);
    EXPECT_FALSE(scanner->Open(0u));
    // The last transport tried stays active even when it failed to open.
    EXPECT_EQ(scanner->ActiveTransport(), CScanner::Transport::Aspi);
    EXPECT_FALSE(scanner->IsConnected());
    EXPECT_TRUE(sti->Log().empty());
    EXPECT_TRUE(scsi->Log().empty());
    // Without an identify there is no flash map.
    EXPECT_EQ(scanner->GetFlashMap(), nullptr);
}

TEST_F(ScannerFixture, OpenDeviceAddsTheNameAndConnects) {
    scanner->SetDeviceNames({"STI\\FIRST"});
    EXPECT_TRUE(scanner->OpenDevice("STI\\NORVEL HXD-118 USB"));
    // OpenDevice appends the name after the existing ones rather than replacing the list.
    EXPECT_EQ(scanner->DeviceNames(),
              (std::vector<std::string>{"STI\\FIRST", "STI\\NORVEL HXD-118 USB"}));
    EXPECT_EQ(sti->WantedDeviceName(1), "STI\\NORVEL HXD-118 USB");
    EXPECT_EQ(sti->OpenCount(), 1);
}

TEST_F(ScannerFixture, DevicePresenceKeepsTheNameOnlyWhenSeen) {
    sti->SetPresent(true);
    EXPECT_TRUE(scanner->IsDevicePresent("STI\\NORVEL HXD-118 USB"));
    EXPECT_EQ(scanner->DeviceNames(), std::vector<std::string>{"STI\\NORVEL HXD-118 USB"});
    sti->SetPresent(false);
    EXPECT_FALSE(scanner->IsDevicePresent("STI\\OTHER"));
    // The failed check leaves the list empty, dropping the name the earlier check added too.
    EXPECT_TRUE(scanner->DeviceNames().empty());
}

// ---- Identify -----------------------------------------------------------------------------

TEST_F(ScannerFixture, IdentifyInNormalFirmwareFillsIdentityAndSettings) {
    sti->Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
    sti->Always(commands::InquiryPageF0()).Reply(CapabilitiesPage());
    sti->SetStatusWord(0x1234);
    ASSERT_TRUE(scanner->Open(0u));

    EXPECT_EQ(scanner->IdentificationText(), "NORVEL  HXD-118         1.05");
    EXPECT_EQ(scanner->FirmwareRevision(), "1.05");
    EXPECT_EQ(scanner->ProductLabel(), "HXD-118");
    EXPECT_EQ(scanner->ModelLabel(), "HXD-118");
    EXPECT_FALSE(scanner->IsBootMode());
    EXPECT_TRUE(scanner->IsNormalFirmware());
    ASSERT_NE(scanner->GetFlashMap(), nullptr);
    EXPECT_EQ(scanner->GetFlashMap()->BlockSize(20), 0x10000u);

    EXPECT_EQ(scanner->size, tagSETTING::kSize);
    EXPECT_EQ(scanner->baseResolutionX, 600);
    EXPECT_EQ(scanner->maxWidth, 5104u);
    EXPECT_EQ(scanner->maxLength, 8400u);
    EXPECT_EQ(scanner->capability, 0x5A);
    EXPECT_EQ(scanner->xResolution, 600);  // from the scanner profile defaults
    EXPECT_EQ(scanner->width, 5104);
    EXPECT_EQ(scanner->bitsPerSample, 12);

    const Bytes modeSelect{0x15, 0x10, 0x00, 0x00, 0x0C, 0x00};
    const std::vector<Bytes> sent = sti->Blocks();
    // Five blocks in order: test-unit-ready, inquiry, two capability page reads, then the mode
    // select whose data-out is checked below.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], commands::TestUnitReady().Vector());
    EXPECT_EQ(sent[1], commands::Inquiry(36).Vector());
    EXPECT_EQ(sent[2], commands::InquiryPageF0().Vector());
    EXPECT_EQ(sent[3], commands::InquiryPageF0().Vector());
    EXPECT_EQ(sent[4], modeSelect);
    const Bytes unitsPage{0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0};
    EXPECT_EQ(sti->Log()[4].dataOut, unitsPage);
}

// The boot program is taken to be running either for the revision "B100" or when the capability
// page is refused.
TEST_F(ScannerFixture, IdentifyDetectsTheBootProgram) {
    struct Case {
        const char* name;
        std::string revision;
        bool capabilitiesFail;
        bool bootMode;
    };
    for (const Case& c :
         {Case{"revision B", "B100", false, true}, Case{"capabilities refused", "1.05", true, true},
          Case{"normal", "1.05", false, false}}) {
        SCOPED_TRACE(c.name);
        auto stillImage = std::make_unique<ScriptedTransport>();
        ScriptedTransport& transport = *stillImage;
        CScannerCorvid scanner(std::move(stillImage), nullptr);
        transport.Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", c.revision));
        if (c.capabilitiesFail) {
            transport.Always(commands::InquiryPageF0()).Sense(5, 0x24, 0x00);
        } else {
            transport.Always(commands::InquiryPageF0()).Reply(CapabilitiesPage());
        }
        ASSERT_TRUE(scanner.Open(0u));
        EXPECT_EQ(scanner.IsBootMode(), c.bootMode);
        // In the boot program the settings stay cleared and no page is read for them.
        EXPECT_EQ(scanner.maxWidth, c.bootMode ? 0u : 5104u);
        // The boot program gets three blocks: test-unit-ready, inquiry and one capability read,
        // with no second read and no mode select.
        EXPECT_EQ(transport.Blocks().size(), c.bootMode ? 3u : 5u);
        EXPECT_NE(scanner.GetFlashMap(), nullptr);
    }
}

TEST_F(ScannerFixture, IdentifyFlagsSkipTheInquiry) {
    // With both flags Open sends only test-unit-ready and marks boot mode without asking the unit.
    ASSERT_TRUE(scanner->Open(CScanner::kSkipInquiry | CScanner::kAssumeBootMode));
    EXPECT_TRUE(scanner->IsBootMode());
    EXPECT_EQ(sti->Blocks(), (std::vector<Bytes>{commands::TestUnitReady().Vector()}));

    sti->ClearLog();
    sti->Always(commands::InquiryPageF0()).Reply(CapabilitiesPage());
    // Without kAssumeBootMode, Identify reads the capability page and leaves boot mode, still
    // skipping the inquiry.
    scanner->Identify(CScanner::kSkipInquiry);
    EXPECT_FALSE(scanner->IsBootMode());
    for (const Bytes& block : sti->Blocks()) {
        EXPECT_NE(block, commands::Inquiry(36).Vector());
    }
    EXPECT_EQ(scanner->maxWidth, 5104u);
}

TEST_F(ScannerFixture, InquiryFailurePassesToTheCallerButLaterFailuresEndIdentifyQuietly) {
    sti->Always(commands::Inquiry(36)).Sense(4, 0x44, 0x00);
    EXPECT_THROW(scanner->Open(0u), CCmdError);
    // The throw comes after the transport opened, so it remains open.
    EXPECT_TRUE(sti->IsOpen());

    auto other = std::make_unique<ScriptedTransport>();
    ScriptedTransport& transport = *other;
    CScannerCorvid quiet(std::move(other), nullptr);
    transport.Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
    // The scripted steps are used in order: test-unit-ready fails, yet Open goes on. The refused
    // second capability read ends Identify quietly before the mode select, so four blocks go out
    // and maxWidth stays 0.
    transport.Expect(commands::TestUnitReady()).Sense(2, 0x04, 0x01);
    transport.Expect(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
    transport.Expect(commands::InquiryPageF0()).Reply(CapabilitiesPage());
    transport.Expect(commands::InquiryPageF0()).Sense(2, 0x04, 0x01);
    EXPECT_TRUE(quiet.Open(0u));
    EXPECT_FALSE(quiet.IsBootMode());
    EXPECT_EQ(quiet.maxWidth, 0u);
    EXPECT_EQ(transport.Blocks().size(), 4u);
}

// ---- Identity texts and widths ------------------------------------------------------------

TEST(CScannerModelLabel, FollowsTheProductField) {
    struct Case {
        std::string identification;
        std::string label;
    };
    const Case cases[] = {
        {"NORVEL  HXD-118         1.05", "HXD-118"},
        {"NORVEL    HXD-118       1.05", "HXD-118"},
        {"NORVEL  HXD-1180        1.05", "KR7-????"},
        {"NORVEL  KR7-200         1.05", "KR7-????"},
        {"NORVEL  HXD-118        ", ""},  // 23 characters
    };
    for (const Case& c : cases) {
        auto transport = std::make_unique<ScriptedTransport>();
        Bytes inquiry(36, 0);
        std::copy(c.identification.begin(), c.identification.end(), inquiry.begin() + 8);
        transport->Always(commands::Inquiry(36)).Reply(inquiry);
        CScannerCorvid scanner(std::move(transport), nullptr);
        ASSERT_TRUE(scanner.Open(0u));
        EXPECT_EQ(scanner.ModelLabel(), c.label) << c.identification;
    }
}

TEST(CScannerCorvid, MaximumWidthGivesUpSensorColumns) {
    struct Case {
        int sensorType;
        int xResolution;
        std::int32_t width;
    };
    const Case cases[] = {
        {2, 300, 2512}, {2, 600, 5024}, {2, 400, 3402}, {3, 300, 2552}, {3, 600, 5104},
        {0, 300, 2296}, {1, 600, 4592}, {0, 400, 3402}, {1, 200, 1701},
    };
    for (const Case& c : cases) {
        // The base scales the 600 dpi width: at 300 dpi it is 300 * 5104 / 600 = 2552.
        const std::int32_t base = c.xResolution * 5104 / 600;
        // Worked rows at 300 dpi: type 2 gives 2512 (40 columns fewer), type 0 gives 2296 (256
        // fewer), and type 3 keeps 2552. At 400 and 200 dpi the listed types keep the base.
        EXPECT_EQ(CScannerCorvid::CorvidMaxWidth(base, c.sensorType, c.xResolution), c.width)
            << "type " << c.sensorType << " at " << c.xResolution;
    }
}

TEST_F(ScannerFixture, MaximumWidthUsesTheSettingsAndTheStoredSensorType) {
    Connect();
    CPageData page(128);
    // The sensor type is taken from byte 60 of the 128-byte service data page.
    page.SetByte(60, 2);
    sti->Expect(commands::ReadServiceData()).Reply(page.Vector());
    scanner->RefreshSensorType();
    EXPECT_EQ(scanner->SensorType(), 2);
    scanner->xResolution = 300;
    // Type 2 at 300 dpi: the base width is 2552 and MaxWidth gives up 40 columns, which is the
    // same as CorvidMaxWidth(2552, 2, 300).
    EXPECT_EQ(scanner->MaxWidth(), 2552 - 40);
    EXPECT_EQ(scanner->BaseMaxWidth(), 2552);

    page.SetByte(60, 7);  // out of range: the last good type stays
    sti->Expect(commands::ReadServiceData()).Reply(page.Vector());
    scanner->RefreshSensorType();
    EXPECT_EQ(scanner->SensorType(), 2);
}

// ---- Hardware error refinement ------------------------------------------------------------

TEST_F(ScannerFixture, HardwareErrorsNameTheFailingUnit) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport::Step&)> diagnostic;
        std::string text;
    };
    const Case cases[] = {
        {"listed code", [](auto& s) { s.Reply(DiagnosticResult(0x0E20)); },
         "Scanner hardware problem. - Main Motor Error"},
        {"EEPROM", [](auto& s) { s.Reply(DiagnosticResult(0x0E86)); },
         "Scanner hardware problem. - EEPROM Error"},
        {"unlisted code", [](auto& s) { s.Reply(DiagnosticResult(0x1234)); },
         "Scanner hardware problem. - 1234"},
        {"code 0", [](auto& s) { s.Reply(DiagnosticResult(0)); }, "Scanner hardware problem."},
        {"diagnostic fails", [](auto& s) { s.Sense(2, 0x04, 0x00); }, "Scanner hardware problem."},
        // The diagnostic read itself reports the same hardware error: no second read.
        {"diagnostic recurses", [](auto& s) { s.Sense(4, 0x80, 0x04); },
         "Scanner hardware problem."},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sti->ClearLog();
        sti->Expect(commands::TestUnitReady()).Sense(4, 0x80, 0x04);
        // Each case scripts the reply to the diagnostic read that the hardware sense from
        // test-unit-ready sets off.
        c.diagnostic(sti->Expect(commands::ReceiveDiagnosticResults()));
        try {
            scanner->TestUnitReady();
            ADD_FAILURE() << "no error";
        } catch (const CCmdError& error) {
            EXPECT_EQ(error.Text(), c.text);
            // The refined error keeps the original sense, so callers that match on the sense still
            // work. Only the text gains the unit name, the hex code, or nothing.
            EXPECT_TRUE(error.Matches(4, 0x80, 0x04));
        }
        // Exactly two blocks per case, the command and one diagnostic read; this holds even when
        // the diagnostic read fails with the same hardware sense.
        EXPECT_EQ(sti->Blocks().size(), 2u);
        EXPECT_TRUE(sti->ScriptDone());
    }
}

TEST_F(ScannerFixture, OtherErrorsPassUnchangedWithoutDiagnosticRead) {
    Connect();
    for (const auto& [key, asc, ascq] :
         {std::tuple<Byte, Byte, Byte>{4, 0x44, 0x00}, {3, 0x80, 0x01}, {5, 0x24, 0x00}}) {
        sti->ClearLog();
        sti->Expect(commands::TestUnitReady()).Sense(key, asc, ascq);
        try {
            scanner->TestUnitReady();
            ADD_FAILURE() << "no error";
        } catch (const CCmdError& error) {
            EXPECT_TRUE(error.Matches(key, asc, ascq));
            // Non-hardware senses reach the caller with no added context and no second block.
            EXPECT_TRUE(error.Context().empty());
        }
        EXPECT_EQ(sti->Blocks().size(), 1u);
    }
}

TEST_F(ScannerFixture, CheckHardwareErrorRaisesOnlyForKnownCodes) {
    Connect();
    sti->Expect(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(0x0E35));
    try {
        scanner->CheckHardwareError();
        ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
        // The text is the unit name alone, without the "Scanner hardware problem." prefix that
        // refinement adds.
        EXPECT_EQ(error.Text(), "FlatBet Motor Error");
    }
    sti->Expect(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(0));
    EXPECT_NO_THROW(scanner->CheckHardwareError());
    sti->Expect(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(0x1234));
    // Code 0 and unlisted codes return quietly here, unlike refinement, which shows unlisted codes
    // in hex.
    EXPECT_NO_THROW(scanner->CheckHardwareError());
    sti->Expect(commands::ReceiveDiagnosticResults()).Sense(4, 0x80, 0x04);
    sti->Expect(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(0x0E20));
    EXPECT_NO_THROW(scanner->CheckHardwareError());  // the failed read is discarded
    // One call used both scripted replies: the hardware sense on the first read set off one more
    // diagnostic read, and the error that came of it was swallowed.
    EXPECT_TRUE(sti->ScriptDone());
}

// ---- Basic command blocks -----------------------------------------------------------------

struct BlockCase {
    const char* name;
    std::function<void(CScanner&)> operation;
    Bytes cdb;
    Bytes dataOut;
};

// Each operation must send exactly one block. Multi-byte fields are big-endian: the memory address
// fills CDB bytes 2..5, and the value 0x8001 goes out as 0x80, 0x01.
TEST_F(ScannerFixture, BasicCommandsSendTheirBlocks) {
    const BlockCase cases[] = {
        {"test unit ready", [](CScanner& s) { s.TestUnitReady(); }, {0, 0, 0, 0, 0, 0}, {}},
        {"inquiry", [](CScanner& s) { s.Inquiry(36); }, {0x12, 0, 0, 0, 36, 0}, {}},
        {"capabilities",
         [](CScanner& s) { s.ReadCapabilitiesPage(); },
         {0x12, 0x01, 0xF0, 0, 0x1E, 0},
         {}},
        {"reselect", [](CScanner& s) { s.Reselect(); }, {0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"boot", [](CScanner& s) { s.Boot(); }, {0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"change boot mode",
         [](CScanner& s) { s.ChangeBootMode(); },
         {0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"read scale rate",
         [](CScanner& s) { s.ReadScaleRate(); },
         {0xFF, 0, 0x43, 0, 0, 0, 0, 0, 2, 0},
         {}},
        {"write scale rate",
         [](CScanner& s) { s.WriteScaleRate(0x8001); },
         {0xFF, 0, 0x44, 0, 0, 0, 0, 0, 2, 0},
         {0x80, 0x01}},
        {"component version",
         [](CScanner& s) {
             std::string d, v;
             s.ReadComponentVersion(0x0102, d, v);
         },
         {0xFF, 0, 0xCF, 0, 0x01, 0x02, 0, 0, 0x18, 0},
         {}},
        {"error log",
         [](CScanner& s) {
             std::vector<std::string> t, c;
             // Sixteen records of 12 bytes each ask for 192 bytes, the 0xC0 in the CDB.
             s.ReadErrorLog(16, t, c);
         },
         {0xFD, 0, 0x80, 0x22, 0, 0, 0, 0, 0xC0, 0},
         {}},
        {"object position",
         [](CScanner& s) { s.ObjectPosition(5); },
         {0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"read memory",
         [](CScanner& s) {
             CMsgBuffer b(3);
             s.ReadBuffer(0x12345678, b);
         },
         {0x3B, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 3, 0},
         {}},
        {"write memory word",
         [](CScanner& s) { s.WriteMemoryWord(0x20000010, 0xBEEF); },
         {0x3C, 0, 0x20, 0, 0, 0x10, 0, 0, 2, 0},
         {0xBE, 0xEF}},
        {"write memory long",
         [](CScanner& s) { s.WriteMemoryLong(0x20, 0x01020304); },
         {0x3C, 0, 0, 0, 0, 0x20, 0, 0, 4, 0},
         {1, 2, 3, 4}},
        {"vendor read",
         [](CScanner& s) {
             CMsgBuffer b(4);
             s.VendorRead(0x52, 0, b);
         },
         {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0},
         {}},
        {"vendor write generic",
         [](CScanner& s) { s.VendorWrite(0x80, 0x51, CMsgBuffer(1)); },
         {0xFF, 0, 0x80, 0, 0, 0x51, 0, 0, 1, 0},
         {0}},
        {"vendor byte DB",
         [](CScanner& s) { s.ReadVendorByte(0xDB); },
         {0xFF, 0, 0xDB, 0, 0, 0, 0, 0, 1, 0},
         {}},
        {"vendor byte DC",
         [](CScanner& s) { s.WriteVendorByte(0xDC, 7); },
         {0xFF, 0, 0xDC, 0, 0, 0, 0, 0, 1, 0},
         {7}},
        {"vendor E9",
         [](CScanner& s) { s.VendorE9(3, CMsgBuffer(4)); },
         {0xE9, 0, 0, 0, 0, 3, 0, 0, 4, 0},
         {0, 0, 0, 0}},
        {"vendor FE",
         [](CScanner& s) { s.VendorFE(); },
         {0xFE, 0, 0x80, 0x22, 0, 0, 0, 0, 0, 0},
         {}},
        {"state flag",
         [](CScanner& s) { s.ReadStateFlag(); },
         {0x28, 0, 0x8B, 0, 0, 0, 0, 0, 1, 0},
         {}},
        {"scanner information",
         [](CScanner& s) { s.ReadScannerInformation(); },
         {0x28, 0, 0x99, 0, 0, 0, 0, 0, 16, 0},
         {}},
        {"diagnostic result",
         [](CScanner& s) { s.ReadDiagnosticResult(); },
         {0x1C, 0, 0, 0, 8, 0},
         {}},
    };
    Connect();
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        sti->ClearLog();
        c.operation(*scanner);
        const auto log = sti->Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].cdb, c.cdb);
        EXPECT_EQ(log[0].dataOut, c.dataOut);
    }
}

TEST_F(ScannerFixture, MemoryValuesAreBigEndian) {
    Connect();
    sti->Expect(commands::ReadMemory(0x20001000, 4)).Reply({0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(scanner->ReadMemoryLong(0x20001000), 0x12345678u);
    sti->Expect(commands::ReadMemory(0x20001000, 2)).Reply({0xAB, 0xCD});
    EXPECT_EQ(scanner->ReadMemoryWord(0x20001000), 0xABCDu);
    sti->Expect(commands::ReadMemory(0x20001003, 1)).Reply(Bytes{0x9A});
    EXPECT_EQ(scanner->ReadMemoryByte(0x20001003), 0x9A);
    sti->Expect(commands::ReadSensorState()).Reply({0x80, 0x00, 0x00, 0x02});
    // The four reply bytes 0x80, 0, 0, 0x02 are read high byte first, giving 0x80000002.
    EXPECT_EQ(scanner->ReadSensorState(), 0x80000002u);
    sti->Expect(commands::ReadScaleRate()).Reply({0x80, 0x00});
    EXPECT_EQ(scanner->ReadScaleRate(), 32768u);
    EXPECT_TRUE(sti->ScriptDone());
}

TEST_F(ScannerFixture, ReportingFormsSwallowErrors) {
    Connect();
    sti->Expect(commands::ObjectPosition(4)).Sense(3, 0x3A, 0x00);
    EXPECT_FALSE(scanner->TryObjectPosition(4));
    // With no scripted step, the same call succeeds.
    EXPECT_TRUE(scanner->TryObjectPosition(4));
    sti->Expect(commands::TestUnitReady()).Sense(2, 0x04, 0x01);
    // The quiet and Try forms turn a sense into false; ObjectPosition below lets the same sense
    // reach the caller.
    EXPECT_FALSE(scanner->TestUnitReadyQuiet());
    sti->Expect(commands::ObjectPosition(5)).Sense(3, 0x3A, 0x00);
    EXPECT_THROW(scanner->ObjectPosition(5), CCmdError);
}

TEST_F(ScannerFixture, ComponentVersionSplitsNameAndVersion) {
    Connect();
    Bytes answer(24, 0);
    const std::string name = "DFD SUB";
    std::copy(name.begin(), name.end(), answer.begin());
    // The version fills all eight bytes 16..23 with no terminator, so its length must come from
    // the field size.
    const std::string full = "ABCDEFGH";  // all eight version bytes used
    std::copy(full.begin(), full.end(), answer.begin() + 16);
    sti->Expect(commands::ReadComponentVersion(3)).Reply(answer);
    std::string device = "old", version = "old";
    EXPECT_TRUE(scanner->ReadComponentVersion(3, device, version));
    EXPECT_EQ(device, "DFD SUB");
    EXPECT_EQ(version, "ABCDEFGH");

    device = version = "kept";
    sti->Expect(commands::ReadComponentVersion(4)).Reply(Bytes(24, 0));
    // An all-zero answer counts as no component, and a sense counts the same way without throwing.
    // In both cases the output strings are left as they were.
    EXPECT_FALSE(scanner->ReadComponentVersion(4, device, version));
    sti->Expect(commands::ReadComponentVersion(5)).Sense(5, 0x24, 0x00);
    EXPECT_FALSE(scanner->ReadComponentVersion(5, device, version));
    EXPECT_EQ(device, "kept");
    EXPECT_EQ(version, "kept");
}

Bytes ErrorRecord(int year, int month, int day, int hour, int minute, int second,
                  const char* code) {
    // Record layout: the year in big-endian bytes 0..1, month to second in bytes 2..6, byte 7
    // zero, and four code characters in bytes 8..11 with no terminator.
    Bytes record(12, 0);
    record[0] = static_cast<Byte>(year >> 8);
    record[1] = static_cast<Byte>(year);
    record[2] = static_cast<Byte>(month);
    record[3] = static_cast<Byte>(day);
    record[4] = static_cast<Byte>(hour);
    record[5] = static_cast<Byte>(minute);
    record[6] = static_cast<Byte>(second);
    std::copy(code, code + 4, record.begin() + 8);
    return record;
}

TEST_F(ScannerFixture, ErrorLogTakesTheRecordsTheScannerReturned) {
    Connect();
    Bytes log;
    for (const Bytes& r :
         {ErrorRecord(2016, 7, 5, 9, 3, 41, "E020"), ErrorRecord(0, 1, 1, 0, 0, 0, "J001"),
          ErrorRecord(2024, 12, 31, 23, 59, 59, "U123")}) {
        log.insert(log.end(), r.begin(), r.end());
    }
    // The short reply leaves a residue, so only the three complete records sent are parsed. The
    // year-0 record reads as "No Time".
    sti->Expect(commands::ReadErrorLog(5)).ReplyShort(log);  // 3 of 5 records
    std::vector<std::string> times, codes;
    scanner->ReadErrorLog(5, times, codes);
    EXPECT_EQ(times,
              (std::vector<std::string>{"2016/07/05 09:03:41", "No Time", "2024/12/31 23:59:59"}));
    EXPECT_EQ(codes, (std::vector<std::string>{"E020", "J001", "U123"}));

    // Without a residue the unsent records stay zero-filled and are not taken.
    sti->Expect(commands::ReadErrorLog(5)).Reply(log);
    // Each call replaces the output vectors; here the zero-filled tail of the 60-byte buffer is
    // skipped.
    scanner->ReadErrorLog(5, times, codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"E020", "J001", "U123"}));

    sti->Expect(commands::ReadErrorLog(2)).Reply(log);  // more data than asked for
    // Records past the count asked for are ignored even when the reply holds them.
    scanner->ReadErrorLog(2, times, codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"E020", "J001"}));

    sti->Expect(commands::ReadErrorLog(2)).Sense(5, 0x24, 0x00);
    EXPECT_THROW(scanner->ReadErrorLog(2, times, codes), CCmdError);
}

}  // namespace

namespace {

using namespace scanner_test;

TEST_F(ScannerFixture, StoreScanSettingsSavesTheChangedScanDefaults) {
    Connect();
    scanner->ProgressQueue().PutProgressText("left over");
    scanner->xResolution = 300;
    scanner->width = 2550;
    scanner->dataOrder = 32;
    CMemoryProfileStore store;
    scanner->StoreScanSettings(store);
    // Storing also empties the progress queue of text left from earlier work.
    EXPECT_TRUE(scanner->ProgressQueue().IsEmpty());
    EXPECT_EQ(store.GetInt("Scanner", "XResolution", 0), 300);
    EXPECT_EQ(store.GetInt("Scanner", "Window Width Default", 0), 2550);
    EXPECT_EQ(store.GetInt("Scanner", "RGB Defalut Value", 0), 32);
    // Values equal to what was loaded are not written.
    EXPECT_FALSE(store.Contains("Scanner", "YResolution"));
    // Three writes, one for each changed field.
    EXPECT_EQ(store.WriteCount(), 3);
}

// The main window saves the scan settings when it closes. Settings that were never read from
// a scanner running its normal firmware are zeros, not the user's defaults: the profile keeps
// what it has.
TEST(CScannerStoreScanSettings, SavesNothingThatWasNotReadFromTheNormalFirmware) {
    using Reach = std::function<void(ScriptedTransport&, CScannerCorvid&)>;
    struct Case {
        const char* name;
        Reach reach;
    };
    const auto normal = [](ScriptedTransport& t) {
        t.Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
        t.Always(commands::InquiryPageF0()).Reply(CapabilitiesPage());
    };
    const std::vector<Case> cases = {
        {"never connected", [](ScriptedTransport&, CScannerCorvid&) {}},
        {"boot program",
         [](ScriptedTransport& t, CScannerCorvid& s) {
             t.Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "B100"));
             ASSERT_TRUE(s.Open(0u));
         }},
        {"reconnected to the boot program during a firmware load",
         [&](ScriptedTransport& t, CScannerCorvid& s) {
             normal(t);
             ASSERT_TRUE(s.Open(0u));
             ASSERT_TRUE(s.ScanSettingsRead());
             s.Close();
             // Reopening with the boot flags clears what the normal-firmware identify had read, so
             // nothing is saved afterwards.
             ASSERT_TRUE(s.Open(CScanner::kSkipInquiry | CScanner::kAssumeBootMode));
         }},
        {"identify ended part way",
         [](ScriptedTransport& t, CScannerCorvid& s) {
             t.Always(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
             t.Expect(commands::TestUnitReady()).Sense(2, 0x04, 0x01);
             t.Expect(commands::Inquiry(36)).Reply(InquiryData("HXD-118", "1.05"));
             t.Expect(commands::InquiryPageF0()).Reply(CapabilitiesPage());
             t.Expect(commands::InquiryPageF0()).Sense(2, 0x04, 0x01);
             // The second capability read fails, so Identify ends before the settings are taken.
             ASSERT_TRUE(s.Open(0u));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stillImage = std::make_unique<ScriptedTransport>();
        ScriptedTransport& transport = *stillImage;
        CScannerCorvid scanner(std::move(stillImage), nullptr);
        c.reach(transport, scanner);
        CMemoryProfileStore store;
        scanner.StoreScanSettings(store);
        EXPECT_FALSE(scanner.ScanSettingsRead());
        EXPECT_EQ(store.WriteCount(), 0);
        EXPECT_FALSE(store.Contains("Scanner", "XResolution"));
    }
}

}  // namespace

namespace {

using namespace scanner_test;

TEST_F(ScannerFixture, HardwareErrorTextsAreTranslated) {
    Connect();
    // The translator wraps each text in angle brackets, which shows which pieces went through it.
    SetTranslator([](std::string_view english) { return "<" + std::string(english) + ">"; });
    sti->Expect(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(0x0E30));
    std::string checked;
    try {
        scanner->CheckHardwareError();
    } catch (const CCmdError& error) {
        checked = error.Text();
    }
    sti->Expect(commands::TestUnitReady()).Sense(4, 0x80, 0x04);
    sti->Expect(commands::ReceiveDiagnosticResults()).Reply(DiagnosticResult(0x0E30));
    std::string refined;
    try {
        scanner->TestUnitReady();
    } catch (const CCmdError& error) {
        refined = error.Text();
    }
    // Reset before the checks so later tests see untranslated texts.
    SetTranslator({});
    EXPECT_EQ(checked, "<Pickup Motor Error>");
    // Refinement translates the prefix and the unit name separately and joins them with " - ".
    EXPECT_EQ(refined, "<Scanner hardware problem.> - <Pickup Motor Error>");
}

}  // namespace
