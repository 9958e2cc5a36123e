/*
 * Tests the CSTIIF transport against a fake still-image system, running every case once per record
 * layout, Native and System64. The fixture holds a shared FakeStillImageSystem and builds
 * transports whose wanted names come from a fixed list. Each test adds fake devices, may swap in a
 * pass-through handler, drives the transport, and then checks what the fake recorded: created
 * devices, lock timeouts, unlocks, releases, escape calls, commands and calling threads. The cases
 * run from opening by name prefix and option handling, through data transfers and fetching sense
 * after failures, to one worker thread that serializes calls even across transports.
 */
#include "base/LittleEndian.h"
#include "device/CSTIIF.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "FakeStillImage.h"
#include "device/CCmdError.h"

namespace {

using sti_record::Direction;
using sti_record::Layout;

// Six zero bytes, the SCSI TEST UNIT READY command, which moves no data; tests use it wherever any
// accepted no-data command will do.
const CCDB kTestUnitReadyCdb{0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The REQUEST SENSE command the transport is expected to send after a failed command: operation
// code 0x03 with allocation length 0x0E, 14 bytes, the same size Sense builds.
const std::vector<Byte> kRequestSense{0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};

// Fixed-format sense with the given key, ASC and ASCQ.
std::vector<Byte> Sense(Byte key, Byte asc, Byte ascq) {
    std::vector<Byte> sense(14, 0);
    // 0x70 is the SCSI response code for current errors in fixed format.
    sense[0] = 0x70;
    sense[2] = key;
    // Additional sense length: 8 header bytes plus these 6 give the 14-byte buffer, which places
    // ASC at byte 12 and ASCQ at byte 13.
    sense[7] = 6;
    sense[12] = asc;
    sense[13] = ascq;
    return sense;
}

// A handler that fails every command whose operation code is failing, and answers REQUEST
// SENSE with the sense given (or fails it too when sense is empty).
auto FailingWithSense(Byte failing, std::vector<Byte> sense) {
    // Captures by value so the handler stays valid after this function returns; returning false
    // makes the fake report the pass-through as failed.
    return [failing, sense](const sti_record::PassThroughCall& call) {
        if (call.cdb[0] == 0x03) {
            if (sense.empty()) {
                return false;
            }
            // Assumes dataIn holds at least 14 bytes, which the transport's 14-byte sense request
            // provides.
            std::copy(sense.begin(), sense.end(), call.dataIn.begin());
            return true;
        }
        // Every other command succeeds, so only the failing operation code triggers a sense fetch.
        return call.cdb[0] != failing;
    };
}

class CSTIIFTest : public ::testing::TestWithParam<Layout> {
protected:
    std::unique_ptr<CSTIIF> MakeTransport(std::vector<std::string> wanted) {
        // The layout comes from the test parameter through a lambda that captures this, so the
        // transport must not outlive the fixture.
        auto transport = std::make_unique<CSTIIF>(system, [this] { return GetParam(); });
        // Any index past the end of the list yields an empty string.
        transport->SetWantedNameProvider([wanted](int index) {
            return index < static_cast<int>(wanted.size()) ? wanted[index] : std::string();
        });
        return transport;
    }

    // Tests that loop over cases replace this before calling MakeTransport, because each transport
    // is bound to whichever system exists when it is made.
    std::shared_ptr<FakeStillImageSystem> system = std::make_shared<FakeStillImageSystem>();
};

TEST_P(CSTIIFTest, OpenMatchesLocalNamesByPrefixOfWantedNames) {
    struct Case {
        const char* what;
        std::vector<std::string> localNames;
        std::vector<std::string> wanted;
        std::string opened;  // internal name; empty: open fails
        std::string deviceName;
    };
    // The expected rules: a wanted name must begin with "STI\\", and the rest must be a
    // case-sensitive prefix of the local name. Local names are tried in listing order and wanted
    // names in list order. In "second wanted name", "NORVEL HXD-118" is not a prefix of "NORVEL
    // HXD-119" but "NORVEL HXD-11" is, so DeviceName reports that second wanted name, prefix
    // included.
    const Case cases[] = {
        {"exact name",
         {"NORVEL HXD-118 USB"},
         {"STI\\NORVEL HXD-118 USB"},
         "dev0",
         "STI\\NORVEL HXD-118 USB"},
        {"local name continues",
         {"NORVEL HXD-118 USB #2"},
         {"STI\\NORVEL HXD-118 USB"},
         "dev0",
         "STI\\NORVEL HXD-118 USB"},
        {"no STI prefix", {"NORVEL HXD-118 USB"}, {"NORVEL HXD-118 USB"}, "", ""},
        {"ASPI name ignored", {"NORVEL HXD-118 USB"}, {"ASPI\\NORVEL"}, "", ""},
        {"local name shorter", {"NORVEL HXD-118"}, {"STI\\NORVEL HXD-118 USB"}, "", ""},
        {"case differs", {"norvel hxd-118 usb"}, {"STI\\NORVEL HXD-118 USB"}, "", ""},
        {"first listed match wins",
         {"OTHER", "NORVEL HXD-118 USB A", "NORVEL HXD-118 USB B"},
         {"STI\\NORVEL HXD-118 USB"},
         "dev1",
         "STI\\NORVEL HXD-118 USB"},
        {"second wanted name",
         {"NORVEL HXD-119"},
         {"STI\\NORVEL HXD-118", "STI\\NORVEL HXD-11"},
         "dev0",
         "STI\\NORVEL HXD-11"},
        {"empty list", {}, {"STI\\NORVEL HXD-118 USB"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh system per case keeps the created list and instance counts from piling up across
        // cases.
        system = std::make_shared<FakeStillImageSystem>();
        for (std::size_t i = 0; i < c.localNames.size(); ++i) {
            // Internal names dev0, dev1, ... follow the position in localNames, which is how
            // opened names the expected device.
            system->Add("dev" + std::to_string(i), c.localNames[i]);
        }
        auto transport = MakeTransport(c.wanted);
        EXPECT_EQ(transport->Open(), !c.opened.empty());
        EXPECT_EQ(transport->DeviceName(), c.deviceName);
        if (c.opened.empty()) {
            EXPECT_TRUE(system->state->created.empty());
            // A failed open leaves nothing behind: no interface, no worker.
            EXPECT_EQ(system->state->instancesAlive, 0);
        } else {
            EXPECT_EQ(system->state->created, std::vector<std::string>{c.opened});
        }
    }
}

TEST_P(CSTIIFTest, OpenGoesOnWhenCreatingAMatchingDeviceFails) {
    // A matching device that cannot be created must not end the search: both are created, in
    // listing order, and the second one opens.
    system->Add("broken", "NORVEL HXD-118 USB").createSucceeds = false;
    system->Add("good", "NORVEL HXD-118 USB");
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    EXPECT_EQ(system->state->created, (std::vector<std::string>{"broken", "good"}));
}

TEST_P(CSTIIFTest, OpenLocksForSixtySecondsAndHandlesTheOptionCodes) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> option;
        bool writeSucceeds;
        bool opens;
        bool optionFlag;
        std::vector<std::uint32_t> written;
    };
    // Reading the cases: an unreadable option still opens without writing anything, even though
    // writes would fail. Option 1 writes 1 and sets the option flag. If that write fails, open
    // fails.
    const Case cases[] = {
        {"option 0", 0, true, true, false, {}},
        {"option unreadable is taken as 2", std::nullopt, false, true, false, {}},
        {"option 1 is confirmed with code 3", 1, true, true, true, {1}},
        {"failing confirmation fails open", 1, false, false, false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        system = std::make_shared<FakeStillImageSystem>();
        auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
        device->option = c.option;
        device->writeOptionSucceeds = c.writeSucceeds;
        auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
        EXPECT_EQ(transport->Open(), c.opens);
        EXPECT_EQ(transport->OptionFlag(), c.optionFlag);
        EXPECT_EQ(transport->Locked(), c.opens);
        // In every case the lock is taken exactly once, with a 60000 ms timeout, before the option
        // is handled.
        EXPECT_EQ(device->lockTimeouts,
                  std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(60000)});
        EXPECT_EQ(device->writtenOptions, c.written);
        if (!c.opens) {
            // A failed confirmation must undo the open: the lock is released once and the device
            // is released.
            EXPECT_TRUE(device->released);
            EXPECT_EQ(device->unlocks, 1);
        }
    }
}

TEST_P(CSTIIFTest, LockFailureClosesAndReleasesTheDevice) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    device->lockSucceeds = false;
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    EXPECT_FALSE(transport->Open());
    EXPECT_TRUE(device->released);
    EXPECT_FALSE(transport->IsOpen());
    // After a lock failure the device name is cleared, just as after Close.
    EXPECT_EQ(transport->DeviceName(), "");
}

TEST_P(CSTIIFTest, CloseUnlocksReleasesAndAllowsReopening) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    transport->Close();
    EXPECT_EQ(device->unlocks, 1);
    EXPECT_TRUE(device->released);
    EXPECT_EQ(transport->DeviceName(), "");
    EXPECT_EQ(system->state->instancesAlive, 0);
    // Once closed, a command is refused with CCmdError rather than reaching a device.
    EXPECT_THROW(transport->NoData(kTestUnitReadyCdb), CCmdError);
    ASSERT_TRUE(transport->Open());
    // Reopening creates a second interface instance instead of reusing the released one.
    EXPECT_EQ(system->state->instancesCreated, 2);
}

TEST_P(CSTIIFTest, DataOperationsCarryDirectionAndData) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    std::vector<Byte> sent;
    std::vector<Direction> directions;
    // Records each call's direction, fills incoming buffers with 0x5A and keeps a copy of outgoing
    // data.
    device->handler = [&](const sti_record::PassThroughCall& call) {
        directions.push_back(call.direction);
        if (call.direction == Direction::In) {
            std::fill(call.dataIn.begin(), call.dataIn.end(), Byte{0x5A});
        }
        if (call.direction == Direction::Out) {
            sent.assign(call.dataOut.begin(), call.dataOut.end());
        }
        return true;
    };
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    CMsgBuffer page(128);
    // A 10-byte read whose transfer length byte, 0x80 = 128, matches the 128-byte buffer; 0 means
    // success.
    EXPECT_EQ(transport->DataIn(CCDB{0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, page), 0);
    // Checking the last byte shows the whole buffer was handed to the driver.
    EXPECT_EQ(page[127], 0x5A);
    CMsgBuffer out(std::vector<Byte>{9, 8, 7});
    EXPECT_EQ(transport->DataOut(CCDB{0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 3, 0}, out), 0);
    EXPECT_EQ(sent, (std::vector<Byte>{9, 8, 7}));
    EXPECT_EQ(transport->NoData(kTestUnitReadyCdb), 0);
    EXPECT_EQ(directions, (std::vector<Direction>{Direction::In, Direction::Out, Direction::None}));
}

TEST_P(CSTIIFTest, FailedCommandFetchesSenseIntoTheError) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    // Only operation code 0x1B fails; its sense is key 3, ASC 0x80, ASCQ 0x01.
    device->handler = FailingWithSense(0x1B, Sense(3, 0x80, 0x01));
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    try {
        transport->NoData(CCDB{0x1B, 0, 0, 0, 1, 0});
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(3, 0x80, 0x01));
        EXPECT_EQ(error[CCmdError::kStatusOffset], CCmdError::kStatusCompletedWithError);
        // The error carries the fetched sense, the completed-with-error status, and text looked up
        // from that sense.
        EXPECT_EQ(error.Text(), "Scanner cover is open.");
    }
    // Exactly two commands reach the device: the failed one, then the sense request.
    ASSERT_EQ(device->commands.size(), 2u);
    EXPECT_EQ(device->commands[1], kRequestSense);
    // The sense request is a 14-byte data in, in the same layout.
    const RecordedEscape& senseCall = device->escapes.back();
    // The sense request's transfer length sits at a different input offset in each layout; only
    // System64 also checks the output size.
    if (GetParam() == Layout::System64) {
        EXPECT_EQ(GetLe32(senseCall.input.data() + 20), 14u);
        EXPECT_EQ(senseCall.outSize, 82u);
    } else {
        EXPECT_EQ(GetLe32(senseCall.input.data() + 16), 14u);
    }
    EXPECT_EQ(GetLe32(senseCall.input.data()), 1u);
}

TEST_P(CSTIIFTest, FailingSenseRequestKeepsThePreviousSense) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    device->handler = FailingWithSense(0x1B, Sense(5, 0x24, 0x00));
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    EXPECT_THROW(transport->NoData(CCDB{0x1B, 0, 0, 0, 0, 0}), CCmdError);
    // The second failure's sense request itself fails, so the expected text belongs to the earlier
    // sense (key 5, ASC 0x24), which shows that sense was kept.
    device->handler = FailingWithSense(0x1B, {});
    try {
        transport->NoData(CCDB{0x1B, 0, 0, 0, 0, 0});
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_EQ(error.Text(), "Invalid cdb");
    }
}

TEST_P(CSTIIFTest, MalformedRequestsAreRefusedBeforeTheDriver) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    const std::size_t before = device->escapes.size();
    try {
        // A 12-byte CDB is refused with key 5, ASC 0x24, ASCQ 0 before any escape call.
        transport->NoData(CCDB(12));
        FAIL() << "no error";
    } catch (const CCmdError& error) {
        EXPECT_TRUE(error.Matches(5, 0x24, 0x00));
    }
    // A data phase without a buffer never reaches the driver either.
    EXPECT_THROW(transport->DataIn(CCDB(10), nullptr, 16), CCmdError);
    EXPECT_THROW(transport->DataOut(CCDB(10), nullptr, 16), CCmdError);
    // None of the three refused requests adds an escape call.
    EXPECT_EQ(device->escapes.size(), before);
}

TEST_P(CSTIIFTest, StatusWordReadsCode8001) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    // With nothing open, the status word reads 0 without calling a device.
    EXPECT_EQ(transport->StatusWord(), 0u);  // nothing open
    ASSERT_TRUE(transport->Open());
    device->statusWord = 0xABCD0042;
    EXPECT_EQ(transport->StatusWord(), 0xABCD0042u);
    // The status word is read through escape code 0x8001.
    EXPECT_EQ(device->escapes.back().code, 0x8001u);
    // When the device provides no status word, the transport reports 0.
    device->statusWord.reset();
    EXPECT_EQ(transport->StatusWord(), 0u);
}

TEST_P(CSTIIFTest, WantedDevicePresentListsWithoutCreating) {
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    EXPECT_FALSE(transport->WantedDevicePresent());
    system->Add("dev", "NORVEL HXD-118 USB");
    EXPECT_TRUE(transport->WantedDevicePresent());
    // Checking presence only lists devices; it must never create one.
    EXPECT_TRUE(system->state->created.empty());
    // Also after an open and a close, which releases the interface.
    ASSERT_TRUE(transport->Open());
    EXPECT_TRUE(transport->WantedDevicePresent());
    transport->Close();
    EXPECT_TRUE(transport->WantedDevicePresent());
    // A listing failure closes and reports absence.
    system->state->listSucceeds = false;
    // When listing fails, the transport closes, no interface instance is left alive, and the
    // device is reported absent.
    EXPECT_FALSE(transport->WantedDevicePresent());
    EXPECT_EQ(system->state->instancesAlive, 0);
}

TEST_P(CSTIIFTest, UnavailableSystemFailsOpenCleanly) {
    // With no system instance available, opening, conditional opening and the presence check all
    // fail instead of throwing.
    system->state->instanceAvailable = false;
    system->Add("dev", "NORVEL HXD-118 USB");
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    EXPECT_FALSE(transport->Open());
    EXPECT_FALSE(transport->OpenIfPresent());
    EXPECT_FALSE(transport->WantedDevicePresent());
}

TEST_P(CSTIIFTest, RescanClosesAndOpensAgain) {
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    transport->Rescan();
    EXPECT_TRUE(transport->IsOpen());
    // Rescan must unlock once and lock again, so two lock timeouts in total, and leave the
    // transport open.
    EXPECT_EQ(device->unlocks, 1);
    EXPECT_EQ(device->lockTimeouts.size(), 2u);
}

TEST_P(CSTIIFTest, EveryCallRunsOnOneWorkerThreadOneAtATime) {
    auto first = system->Add("dev0", "NORVEL HXD-118 USB 1").state;
    auto second = system->Add("dev1", "NORVEL HXD-118 USB 2").state;
    // Slowing both devices widens the window in which overlapping calls would be caught.
    first->slowMicros = 50;
    second->slowMicros = 50;
    // Two transports on one system share the worker, so even their calls never overlap.
    auto a = MakeTransport({"STI\\NORVEL HXD-118 USB 1"});
    auto b = MakeTransport({"STI\\NORVEL HXD-118 USB 2"});
    ASSERT_TRUE(a->Open());
    ASSERT_TRUE(b->Open());
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto handler = [&](const sti_record::PassThroughCall&) {
        // A nonzero count before the increment means another call is still inside the handler.
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        inside.fetch_sub(1);
        return true;
    };
    first->handler = handler;
    second->handler = handler;
    {
        // The jthreads join when this scope ends, so the checks below see all of the calls.
        std::vector<std::jthread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&, t] {
                CSTIIF& transport = (t % 2 == 0) ? *a : *b;
                for (int i = 0; i < 25; ++i) {
                    transport.NoData(kTestUnitReadyCdb);
                }
            });
        }
    }
    EXPECT_FALSE(overlapped);
    std::set<std::thread::id> threads;
    for (const auto& state : {first, second}) {
        for (const RecordedEscape& e : state->escapes) {
            threads.insert(e.thread);
        }
    }
    // Calls made on the system itself count too; all of them must share one thread that is not the
    // test thread.
    for (const std::thread::id id : system->state->threads) {
        threads.insert(id);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    // 4 threads × 25 calls = 100 commands, which also shows no call was lost.
    EXPECT_EQ(first->commands.size() + second->commands.size(), 100u);
}

TEST_P(CSTIIFTest, ConcurrentFailuresEachGetTheirOwnSense) {
    // Each command's failure is followed by its own sense request, with no other command
    // slipping in between: the sense names the command that failed.
    auto device = system->Add("dev", "NORVEL HXD-118 USB").state;
    std::mutex lastMutex;
    Byte lastFailed = 0;
    // Every command other than REQUEST SENSE fails and records its byte 1. The sense then returns
    // that byte as ASCQ, so a command slipping in between a failure and its sense request would
    // change the ASCQ.
    device->handler = [&](const sti_record::PassThroughCall& call) {
        std::lock_guard lock(lastMutex);
        if (call.cdb[0] == 0x03) {
            std::vector<Byte> sense = Sense(5, 0x24, lastFailed);
            std::copy(sense.begin(), sense.end(), call.dataIn.begin());
            return true;
        }
        lastFailed = call.cdb[1];
        return false;
    };
    auto transport = MakeTransport({"STI\\NORVEL HXD-118 USB"});
    ASSERT_TRUE(transport->Open());
    std::atomic<int> mismatches{0};
    {
        std::vector<std::jthread> callers;
        for (int t = 1; t <= 4; ++t) {
            callers.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    try {
                        // Byte 1 carries the thread number, 1 to 4, so the error's ASCQ must equal
                        // t.
                        transport->NoData(CCDB{0xC0, static_cast<Byte>(t), 0, 0, 0, 0});
                    } catch (const CCmdError& error) {
                        if (error.Ascq() != t) {
                            ++mismatches;
                        }
                    }
                }
            });
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CSTIIFTest, ::testing::Values(Layout::Native, Layout::System64),
                         [](const auto& info) {
                             // Gives the two instantiations readable names in test output.
                             return info.param == Layout::Native ? "Native" : "System64";
                         });

}  // namespace
