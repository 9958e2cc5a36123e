// The factory window's rules that need no scanner: the serial number entry, the registration
// limits, the analog bands and the result file's record.
#include <gtest/gtest.h>

#include <deque>

#include "device/CCmdError.h"
#include "qa/CFactoryAnalogCheck.h"
#include "qa/CFactoryRegistrationStep.h"
#include "qa/CFactoryResultFile.h"
#include "qa/CFactorySerialNumber.h"

namespace {

TEST(FactorySerialNumberTest, KeepsTheLastEightCharactersOrRefuses) {
    struct Case {
        const char* entry;
        std::optional<std::string> kept;
    };
    // Entries of eight or more characters keep their last eight; shorter ones, the empty entry
    // included, give no value.
    const Case cases[] = {{"AB1234567", "B1234567"},
                          {"12345678", "12345678"},
                          {"COR-2026-00012345", "00012345"},
                          {"1234567", std::nullopt},
                          {"", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(CFactorySerialNumber::Kept(c.entry), c.kept) << c.entry;
    }
    // Field holds the kept number's eight characters followed by zero bytes up to the field's full
    // size.
    const auto field = CFactorySerialNumber::Field("B1234567");
    EXPECT_EQ(std::string(field.begin(), field.begin() + 8), "B1234567");
    for (std::size_t i = 8; i < field.size(); ++i) {
        EXPECT_EQ(field[i], 0) << i;
    }
    // Remainder drops a leading prefix; an entry shorter than the prefix gives an empty string.
    EXPECT_EQ(CFactorySerialNumber::Remainder("COR00042", "COR"), "00042");
    EXPECT_EQ(CFactorySerialNumber::Remainder("CO", "COR"), "");
    // Title joins the model text and the serial with a tab, keeping the model's double space as it
    // is.
    EXPECT_EQ(CFactorySerialNumber::Title("NORVEL  HXD-118", "B1234567"),
              "NORVEL  HXD-118\tB1234567");
}

// A scanner that answers the registration step with a fixed pair of edges and records what
// was written.
struct FakeRegistrationScanner {
    // Starts at 7 so the test can tell the previous value being written back apart from a measured
    // one.
    std::int16_t value = 7;
    std::array<int, 2> edges{};
    std::vector<std::int16_t> written;
    std::vector<int> waits;
    int secondScans = 0;

    // Each hook captures this, so the returned Device must not outlive the fake.
    CFactoryRegistrationStep::Device Device() {
        CFactoryRegistrationStep::Device d;
        d.readValue = [this] { return value; };
        d.writeValue = [this](std::int16_t v) {
            value = v;
            written.push_back(v);
        };
        d.previewEdges = [this] { return edges; };
        d.wait = [this](int ms) { waits.push_back(ms); };
        d.secondScan = [this] { ++secondScans; };
        return d;
    }
};

TEST(FactoryRegistrationTest, WritesTheValueInsideTheLimitsAndPutsThePreviousBackOutside) {
    struct Case {
        std::array<int, 2> edges;
        int position, value;
        bool written, upper;
        const char* message;  // empty when written
    };
    // The cases expect the position to be the sum of both edges and the value to be the position
    // minus 24; with mm = value * 254 / 6000, 18 gives 0.762 and is written, while 20 gives 0.847,
    // shown as 0.85mm, and is refused on the upper side, as -20 is on the lower.
    const Case cases[] = {
        {{21, 21}, 42, 18, true, false, ""},
        {{20, 22}, 42, 18, true, false, ""},
        {{3, 3}, 6, -18, true, false, ""},
        {{22, 22}, 44, 20, false, true, "Registration upper limit exceeded:0.85mm"},
        {{2, 2},
         4,
         -20,
         false,
         false,
         "No document is set. Please set a document.\nRegistration lower limit exceeded:-0.85mm"},
        // No sheet, and a sheet seen in one column only: both count as no edge.
        {{0, 0},
         0,
         -24,
         false,
         false,
         "No document is set. Please set a document.\nRegistration lower limit exceeded:-1.02mm"},
        {{0, 21},
         0,
         -24,
         false,
         false,
         "No document is set. Please set a document.\nRegistration lower limit exceeded:-1.02mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edges[0]) + "/" + std::to_string(c.edges[1]));
        FakeRegistrationScanner scanner;
        scanner.edges = c.edges;
        const auto device = scanner.Device();
        // Measure is expected to write -24 first and then either the measured value or, outside
        // the limits, the value read before, so exactly two writes are checked.
        const auto outcome = CFactoryRegistrationStep::Measure(device);
        EXPECT_EQ(outcome.position, c.position);
        EXPECT_EQ(outcome.value, c.value);
        // For edges {0, 0}: position 0, value -24, mm = -24 * 254 / 6000 = -1.016, which the
        // message rounds to -1.02mm.
        EXPECT_DOUBLE_EQ(outcome.mm, c.value * 254.0 / 6000.0);
        EXPECT_EQ(outcome.written, c.written);
        ASSERT_EQ(scanner.written.size(), 2u);
        EXPECT_EQ(scanner.written[0], -24);
        EXPECT_EQ(scanner.written[1], c.written ? c.value : 7);
        if (!c.written) {
            EXPECT_EQ(outcome.upper, c.upper);
            // Message takes a translator; the identity lambda leaves the source texts so they can
            // be compared directly.
            EXPECT_EQ(CFactoryRegistrationStep::Message(
                          outcome, [](const char* text) { return std::string(text); }),
                      c.message);
        }
        // Settle is expected to wait 1000 ms once and then start one second scan, whether or not
        // the value was written.
        CFactoryRegistrationStep::Settle(device);
        EXPECT_EQ(scanner.waits, std::vector<int>{1000});
        EXPECT_EQ(scanner.secondScans, 1);
    }
}

TEST(FactoryAnalogCheckTest, BandsWithTheDefaults) {
    using Side = CFactoryAnalogCheck::Side;
    struct Case {
        int value;
        bool on, off;
    };
    // With the band 0 to 44, On passes only above 44 (45 and 255) and Off only from 0 up to 43, so
    // 44 fails both and -1 passes neither.
    const Case cases[] = {{44, false, false}, {45, true, false},  {43, false, true},
                          {0, false, true},   {255, true, false}, {-1, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(CFactoryAnalogCheck::Passes(Side::On, c.value, 0, 44), c.on) << c.value;
        EXPECT_EQ(CFactoryAnalogCheck::Passes(Side::Off, c.value, 0, 44), c.off) << c.value;
    }
    EXPECT_EQ(CFactoryAnalogCheck::FailureText(Side::On, 44, 0, 44), "Regi On NG : 44 (0 - 44)");
    // The failure text names the side, the reading and the band as given, here 3 to 40.
    EXPECT_EQ(CFactoryAnalogCheck::FailureText(Side::Off, 50, 3, 40), "Regi Off NG : 50 (3 - 40)");
}

// Reads from a list: a value, nullopt for a short reply, -1 for a command error.
struct StatusScript {
    // Each status read takes one reply from the front; a reply of -1 is turned into a thrown
    // CCmdError.
    std::deque<std::optional<int>> replies;
    // Receives each reading the check reports, in order.
    std::vector<int> readings;
    int trials = 1;

    CFactoryAnalogCheck::Outcome Run(CFactoryAnalogCheck::Side side) {
        return CFactoryAnalogCheck::Run(
            side,
            [this]() -> std::optional<int> {
                const auto reply = replies.front();
                replies.pop_front();
                if (reply == -1) {
                    throw CCmdError("scanner gone");
                }
                return reply;
            },
            [this](const std::string& section, const std::string& key, int defaultValue) {
                EXPECT_EQ(section, "CheckAnalog");
                // Only CheckTrial is answered from the script; every other key gets the default
                // the check passes, which gives the 0 to 44 band in the expected text.
                return key == "CheckTrial" ? trials : defaultValue;
            },
            [this](int value) { readings.push_back(value); });
    }
};

TEST(FactoryAnalogCheckTest, CheckTrialReadsUntilTheFirstFailure) {
    using Side = CFactoryAnalogCheck::Side;
    {
        // Three trials with every reading above 44 pass after three reads.
        StatusScript script{{60, 61, 62}, {}, 3};
        const auto outcome = script.Run(Side::On);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.reads, 3);
        EXPECT_EQ(script.readings, (std::vector<int>{60, 61, 62}));
    }
    {
        // The second reading, 44, fails, so the third reply is never read and the result is 1
        // after two reads.
        StatusScript script{{60, 44, 62}, {}, 3};
        const auto outcome = script.Run(Side::On);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.reads, 2);
        EXPECT_EQ(outcome.message, "Regi On NG : 44 (0 - 44)");
        EXPECT_EQ(script.readings.back(), 44);  // the failing reading is the result
    }
    {
        // A command error or a short reply fails the check without a message.
        StatusScript error{{18, -1, 18}, {}, 3};
        // The command error on the second read ends the check after two reads, with no failure
        // text.
        const auto outcome = error.Run(Side::Off);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.reads, 2);
        EXPECT_EQ(outcome.message, "");
        StatusScript shortReply{{std::nullopt}, {}, 3};
        EXPECT_EQ(shortReply.Run(Side::Off).result, 1);
        // A short reply is never passed to the recorder.
        EXPECT_TRUE(shortReply.readings.empty());
    }
}

TEST(FactoryResultFileTest, RecordFormat) {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 3;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    CFactoryResults results;
    results.registration = 0.762f;
    results.analogOn = 120;
    results.analogOff = 18;
    // Registration 0.762 rounds to one decimal, 0.8; the analog values get three decimals; every
    // field, the last included, is followed by a comma.
    EXPECT_EQ(CFactoryResultFile::Record(&time, "Serial No : B1234567", results),
              "2026/12/03 09:05:07,Serial No : B1234567,0.8,120.000,18.000,");
    // A null time leaves the first column empty.
    EXPECT_EQ(CFactoryResultFile::Record(nullptr, "", {}), ",,0.0,0.000,0.000,");
    // A serial number with a comma stays one column.
    EXPECT_EQ(CFactoryResultFile::Record(nullptr, "Serial No : A,\"B\"", {}),
              ",\"Serial No : A,\"\"B\"\"\",0.0,0.000,0.000,");
    // SerialColumn adds the label only to a non-empty number, so a missing serial gives an empty
    // column.
    EXPECT_EQ(CFactoryResultFile::SerialColumn(""), "");
    EXPECT_EQ(CFactoryResultFile::SerialColumn("B1234567"), "Serial No : B1234567");
}

}  // namespace
