/*
 * Runs CScsi against FakeAspiManager. All fake managers share one FakeAspiState, which records
 * every 80-byte request block, the (adapter, target) of each command and the other manager
 * requests, so the tests can check the exact bytes CScsi builds. Open loads a manager through the
 * factory given to the constructor. It then probes positions adapter by adapter and matches each
 * INQUIRY identification against the names from the wanted-name provider. Later commands go to the
 * matched position until Close releases the manager. Each test scripts its targets in the state
 * before calling MakeTransport and Open, because the fake answers from that state.
 */
#include "device/CScsi.h"

#include <gtest/gtest.h>

#include "FakeAspiManager.h"
#include "device/CCmdError.h"

namespace {

class CScsiTest : public ::testing::Test {
protected:
    // The factory reads loadable and state through this only when CScsi loads a manager, not when
    // MakeTransport runs, so a test may replace state or clear loadable before calling Open. Each
    // load adds one to state->loads.
    std::unique_ptr<CScsi> MakeTransport(std::vector<std::string> wanted) {
        auto transport = std::make_unique<CScsi>([this]() -> std::unique_ptr<IAspiManager> {
            if (!loadable) {
                return nullptr;
            }
            ++state->loads;
            return std::make_unique<FakeAspiManager>(state);
        });
        // wanted is copied into the lambda, so it outlives this call; an index past its end yields
        // an empty string.
        transport->SetWantedNameProvider([wanted](int index) {
            return index < static_cast<int>(wanted.size()) ? wanted[index] : std::string();
        });
        return transport;
    }

    // Shared by every fake manager this fixture creates: it holds the scripted targets and
    // collects blocks, positions and other requests.
    std::shared_ptr<FakeAspiState> state = std::make_shared<FakeAspiState>();
    bool loadable = true;
};

// Vendor 8 bytes, product 16 bytes, revision 4 bytes, as INQUIRY gives them from byte 8.
const std::string kIdentification = "NORVEL  HXD-118         1.00";

TEST_F(CScsiTest, OpenProbesFortyNinePositionsInAdapterMajorOrder) {
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    EXPECT_FALSE(transport->Open());
    std::vector<std::pair<int, int>> expected;
    // Adapters 0 to 6 outer, targets 0 to 6 inner, giving 7 × 7 = 49 positions. Each position is
    // visited twice, so there are 98 entries.
    for (int adapter = 0; adapter < 7; ++adapter) {
        for (int target = 0; target < 7; ++target) {
            expected.emplace_back(adapter, target);  // TEST UNIT READY
            expected.emplace_back(adapter, target);  // INQUIRY
        }
    }
    EXPECT_EQ(state->positions, expected);
    EXPECT_EQ(transport->HostAdapter(), -1);
    EXPECT_EQ(transport->Target(), -1);
    EXPECT_EQ(transport->DeviceName(), "");
    // Each position: TEST UNIT READY, then INQUIRY for 36 bytes into a cleared buffer.
    const auto& tur = state->blocks[0];
    const auto& inquiry = state->blocks[1];
    // Bytes 48 onward of a request block hold the CDB. TEST UNIT READY is six zero bytes; INQUIRY
    // is 0x12 with an allocation length of 0x24 = 36, and byte 12 carries the same 36 as the
    // transfer length.
    EXPECT_EQ(std::vector<Byte>(tur.begin() + 48, tur.begin() + 54),
              (std::vector<Byte>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<Byte>(inquiry.begin() + 48, inquiry.begin() + 54),
              (std::vector<Byte>{0x12, 0, 0, 0, 0x24, 0}));
    EXPECT_EQ(inquiry[12], 36);
}

TEST_F(CScsiTest, OpenMatchesByPrefixOfTheIdentification) {
    struct Case {
        const char* what;
        std::vector<std::string> wanted;
        bool opens;
        std::string deviceName;
    };
    const Case cases[] = {
        {"vendor only", {"ASPI\\NORVEL"}, true, "NORVEL"},
        {"vendor, product, revision", {"ASPI\\" + kIdentification}, true, kIdentification},
        {"longer than 28 bytes", {"ASPI\\" + kIdentification + "X"}, false, ""},
        {"case differs", {"ASPI\\norvel"}, false, ""},
        {"still-image name ignored", {"STI\\NORVEL"}, false, ""},
        {"prefix case differs", {"aspi\\NORVEL"}, false, ""},
        {"second name matches", {"ASPI\\OTHER", "ASPI\\NORVEL  HXD"}, true, "NORVEL  HXD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state per case keeps one case's blocks and positions out of the next. The
        // factory reads state through the fixture, so the new transport sees the fresh state.
        state = std::make_shared<FakeAspiState>();
        state->SetInquiry(2, 3, kIdentification);
        auto transport = MakeTransport(c.wanted);
        EXPECT_EQ(transport->Open(), c.opens);
        EXPECT_EQ(transport->DeviceName(), c.deviceName);
        EXPECT_EQ(transport->HostAdapter(), c.opens ? 2 : -1);
        EXPECT_EQ(transport->Target(), c.opens ? 3 : -1);
    }
}

TEST_F(CScsiTest, LowerAdapterThenLowerTargetWins) {
    state->SetInquiry(1, 0, kIdentification);
    state->SetInquiry(0, 5, kIdentification);
    state->SetInquiry(0, 2, kIdentification);
    // All three positions match, and Open keeps the first one in adapter-major order: adapter 0,
    // target 2. It does so although adapter 1, target 0 was set up first.
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    ASSERT_TRUE(transport->Open());
    EXPECT_EQ(transport->HostAdapter(), 0);
    EXPECT_EQ(transport->Target(), 2);
}

TEST_F(CScsiTest, NotReadyDeviceIsIdentifiedAndFailingInquiryIsSkipped) {
    // Target 1 fails INQUIRY and is skipped. Target 4 fails TEST UNIT READY but answers INQUIRY
    // and is opened, so a device need not be ready to match.
    state->SetInquiry(0, 1, kIdentification);
    state->targets[{0, 1}].failInquiry = true;
    state->SetInquiry(0, 4, kIdentification);
    state->targets[{0, 4}].failTestUnitReady = true;
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    ASSERT_TRUE(transport->Open());
    EXPECT_EQ(transport->Target(), 4);
}

TEST_F(CScsiTest, OpenFailsWithoutManagerOrSupport) {
    // When the factory returns null, Open fails.
    loadable = false;
    EXPECT_FALSE(MakeTransport({"ASPI\\NORVEL"})->Open());
    loadable = true;
    // An error status in the support information stops Open before any request block is sent. The
    // manager still stays loaded, and after Close no fake manager is left alive.
    state->supportInfo = aspi::SupportInfo(aspi::kStatusError, 2);
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    EXPECT_FALSE(transport->Open());
    EXPECT_TRUE(state->blocks.empty());
    // The library stays loaded until close.
    EXPECT_TRUE(transport->Loaded());
    transport->Close();
    EXPECT_EQ(state->alive, 0);
}

TEST_F(CScsiTest, RequestBlockIsByteForByteAndDirectionFlagsFollowTheOperation) {
    state->SetInquiry(1, 6, kIdentification);
    std::vector<Byte> received;
    state->targets[{1, 6}].handler = [&](const std::vector<Byte>&, std::span<Byte> data) {
        received.assign(data.begin(), data.end());
        return Byte{0};
    };
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    ASSERT_TRUE(transport->Open());
    const std::size_t before = state->blocks.size();

    CMsgBuffer out(std::vector<Byte>{1, 2, 3, 4, 5});
    const CCDB send{0x2A, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00};
    // The expected result puts the target, 6, in the second byte and 1 in the low byte: 6 × 256 +
    // 1 = 1537. The pending-request test expects 3 × 256 + 1 for target 3 in the same way.
    EXPECT_EQ(transport->DataOut(send, out), 6 * 256 + 1);
    EXPECT_EQ(received, (std::vector<Byte>{1, 2, 3, 4, 5}));
    CMsgBuffer in(8);
    transport->DataIn(CCDB{0x28, 0, 0x8C, 0, 0, 0, 0, 0, 8, 0}, in);
    transport->NoData(CCDB{0x00, 0, 0, 0, 0, 0});

    ASSERT_EQ(state->blocks.size(), before + 3);
    // Expected block for DataOut at adapter 1, target 6: byte 0 is the command code, byte 2 the
    // adapter and byte 3 the flags (0x10 for data out plus 0x40). Byte 8 is the target, byte 12
    // the 5-byte length, byte 20 a sense length of 14, byte 21 the CDB length of 10, and the CDB
    // starts at byte 48. Every other fixed byte is zero.
    std::array<Byte, 80> expected{};
    expected[0] = 0x02;  // execute SCSI command
    expected[2] = 1;     // host adapter
    expected[3] = 0x10 | 0x40;
    expected[8] = 6;  // target
    expected[12] = 5;
    expected[20] = 14;
    expected[21] = 10;
    std::copy(send.Bytes().begin(), send.Bytes().end(), expected.begin() + 48);
    std::array<Byte, 80> got = state->blocks[before];
    // Address words (data buffer, event) are per call; the rest is fixed.
    EXPECT_NE(got[16] | got[17] | got[18] | got[19], 0);
    EXPECT_NE(got[24] | got[25] | got[26] | got[27], 0);
    std::fill(got.begin() + 16, got.begin() + 20, Byte{0});
    std::fill(got.begin() + 24, got.begin() + 28, Byte{0});
    EXPECT_EQ(got, expected);

    // DataIn and NoData both carry 0x08 with 0x40. The no-data request also has length 0 and a
    // zero data-buffer word.
    EXPECT_EQ(state->blocks[before + 1][3], 0x08 | 0x40);
    EXPECT_EQ(state->blocks[before + 2][3], 0x08 | 0x40);
    EXPECT_EQ(state->blocks[before + 2][12], 0);
    EXPECT_EQ(state->blocks[before + 2][16] | state->blocks[before + 2][17], 0);
}

TEST_F(CScsiTest, FailedCommandThrowsTheRequestBlock) {
    state->SetInquiry(0, 0, kIdentification);
    state->targets[{0, 0}].handler = [](const std::vector<Byte>&, std::span<Byte>) {
        return Byte{3};
    };
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    ASSERT_TRUE(transport->Open());
    try {
        transport->NoData(CCDB{0x1B, 0, 0, 0, 1, 0});
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        // The error carries the failed request block itself: byte 0 is the command code, byte 1
        // the error status, and the CDB starts at byte 48. Its text prints the additional sense
        // code in decimal, so 0x29 becomes 41 and the text reads 3-41-0.
        ASSERT_TRUE(error.IsScsiError());
        EXPECT_EQ(error[0], 0x02);
        EXPECT_EQ(error[1], aspi::kStatusError);
        EXPECT_EQ(error[48], 0x1B);
        EXPECT_TRUE(error.Matches(3, 0x29, 0));
        EXPECT_EQ(error.Text(), "Unknown error. 3-41-0");
    }
}

TEST_F(CScsiTest, PendingRequestsWaitForTheirEvent) {
    state->SetInquiry(0, 3, kIdentification);
    state->targets[{0, 3}].handler = [](const std::vector<Byte>& cdb, std::span<Byte>) {
        return Byte{cdb[0] == 0x1B ? Byte{2} : Byte{0}};
    };
    // With completeLater set, the test expects the same result encoding and sense key as for
    // requests that complete at once.
    state->completeLater = true;
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    ASSERT_TRUE(transport->Open());
    EXPECT_EQ(transport->Target(), 3);
    EXPECT_EQ(transport->NoData(CCDB{0x00, 0, 0, 0, 0, 0}), 3 * 256 + 1);
    try {
        transport->NoData(CCDB{0x1B, 0, 0, 0, 0, 0});
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.SenseKey(), 2);
    }
}

TEST_F(CScsiTest, RescanAsksCountedAdaptersEvenAfterAFailedOpen) {
    // The support information counts 2 adapters, but only adapters 0 and 3 answer. Each pair is
    // (request code, adapter): code 0x00 goes to adapters 0, 1, 2 and 3 in turn, and 0x07 follows
    // for each adapter that answered. Asking stops once two adapters have answered. Rescan works
    // after a failed Open because the manager stays loaded.
    state->supportInfo = aspi::SupportInfo(aspi::kStatusCompleted, 2);
    state->answeringAdapters = {0, 3};
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    EXPECT_FALSE(transport->Open());
    transport->Rescan();
    const std::vector<std::pair<Byte, Byte>> expected{{0x00, 0}, {0x07, 0}, {0x00, 1},
                                                      {0x00, 2}, {0x00, 3}, {0x07, 3}};
    EXPECT_EQ(state->otherRequests, expected);
}

TEST_F(CScsiTest, RescanEndsAfterAdapter255AndDoesNothingUnloaded) {
    // Three adapters are counted but only adapter 7 answers, so the count is never reached and
    // asking stops after adapter 255. That gives 256 requests of code 0x00 plus one 0x07 for
    // adapter 7, 257 in all, and the last is 0x00 to adapter 255.
    state->supportInfo = aspi::SupportInfo(aspi::kStatusCompleted, 3);
    state->answeringAdapters = {7};
    auto transport = MakeTransport({});
    // Before any Open no manager is loaded, so Rescan sends nothing.
    transport->Rescan();  // not loaded
    EXPECT_TRUE(state->otherRequests.empty());
    EXPECT_FALSE(transport->Open());
    transport->Rescan();
    EXPECT_EQ(state->otherRequests.size(), 256u + 1u);
    EXPECT_EQ(state->otherRequests.back(), (std::pair<Byte, Byte>{0x00, 255}));
}

TEST_F(CScsiTest, CloseForgetsPositionAndStatusWordIsFixed) {
    state->SetInquiry(0, 1, kIdentification);
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    ASSERT_TRUE(transport->Open());
    // StatusWord is 0xFFFF whatever the device. After Close the position, the adapter count and
    // the manager are gone, and a command is refused with CCmdError.
    EXPECT_EQ(transport->AdapterCount(), 2);
    EXPECT_EQ(transport->StatusWord(), 0xFFFFu);
    transport->Close();
    EXPECT_EQ(transport->HostAdapter(), -1);
    EXPECT_EQ(transport->AdapterCount(), 0);
    EXPECT_FALSE(transport->Loaded());
    EXPECT_EQ(state->alive, 0);
    EXPECT_THROW(transport->NoData(CCDB(6)), CCmdError);
}

TEST_F(CScsiTest, MalformedRequestsAreRefusedBeforeTheManager) {
    state->SetInquiry(0, 0, kIdentification);
    auto transport = MakeTransport({"ASPI\\NORVEL"});
    ASSERT_TRUE(transport->Open());
    const std::size_t before = state->blocks.size();
    // A null buffer with length 16 and a 17-byte CDB are both refused by CScsi itself. The CDB
    // case gives sense key 5 with additional code 0x24 (illegal request, invalid field in CDB).
    // The unchanged block count shows that nothing reached the manager.
    EXPECT_THROW(transport->DataIn(CCDB(10), nullptr, 16), CCmdError);
    try {
        transport->NoData(CCDB(17));
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(5, 0x24, 0x00));
    }
    EXPECT_EQ(state->blocks.size(), before);
}

}  // namespace
