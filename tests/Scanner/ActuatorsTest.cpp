/*
 * Tests that the main, pickup and flatbed motor objects and the LED object turn their state
 * changes into vendor FF commands to a simulated scanner, and what each sends when destroyed. The
 * Actuators fixture starts the simulator. Taken drains its command log, checks the shape of each
 * FF block and turns it into a Sent record for comparison with an expected list. Each test calls
 * Taken once after construction to discard anything logged before the commands under test. Faults
 * planted through StartFresh show that a refused command is swallowed while the object's flags
 * still follow the request.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Scanner/CFlatBetMotor.h"
#include "Scanner/CLED.h"
#include "Scanner/CMainMotor.h"
#include "Scanner/CPickMotor.h"
#include "Scanner/ScannerFixture.h"

namespace {

using scanner_test::Bytes;

// What the simulated scanner received: the vendor sub-code, the data sent and whether the
// scanner took it.
struct Sent {
    Byte subCode;
    Bytes data;
    bool good;
    bool operator==(const Sent&) const = default;
};

// Prints in hex as "FF/<sub> [ bytes ]", adding " failed" when the scanner refused it, so gtest
// mismatch messages show the whole command.
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
    out << std::hex << "FF/" << int(sent.subCode) << " [";
    for (Byte b : sent.data) {
        out << ' ' << int(b);
    }
    return out << " ]" << (sent.good ? "" : " failed");
}

// These are the FF sub-codes, read from cdb[2], that tell the four actuators' commands apart.
constexpr Byte kMain = 0x50, kLed = 0x53, kPick = 0x5E, kFlatBed = 0x5F;

class Actuators : public scanner_test::ScannerOnSimulator {
protected:
    void SetUp() override { Start(); }

    // The actuator commands received since the last call, each checked against the vendor
    // block the scanner expects for it: FF 00 <sub> 00 00 00 00 00 <length> 00, data out.
    std::vector<Sent> Taken() {
        std::vector<Sent> sent;
        for (const SimLogEntry& entry : sim_->CommandLog()) {
            // Only ten-byte blocks that start with FF count, and any other command in the log is
            // ignored.
            if (entry.cdb.size() == 10 && entry.cdb[0] == 0xFF) {
                // LED commands carry five data bytes and motor commands three, and the length byte
                // at cdb[8] must match.
                const Byte length = entry.cdb[2] == kLed ? 5 : 3;
                EXPECT_EQ(entry.cdb, (Bytes{0xFF, 0, entry.cdb[2], 0, 0, 0, 0, 0, length, 0}));
                EXPECT_EQ(entry.direction, SimDirection::Out);
                sent.push_back({entry.cdb[2], entry.dataOut, entry.good});
            }
        }
        // Clearing the log makes each call return only what was logged since the previous call.
        sim_->ClearCommandLog();
        return sent;
    }
};

TEST_F(Actuators, StartsSendSpeedAndControlBitsAndStopsSendZeros) {
    {
        CMainMotor main(Scanner());
        CPickMotor pick(Scanner());
        CFlatBetMotor flatBed(Scanner());
        EXPECT_EQ(main.Speed(), 200);
        EXPECT_TRUE(main.ControlB() && pick.ControlB() && flatBed.ControlB());
        Taken();

        // Only Start and Stop send; SetControlA and SetSpeed only change what the next Start
        // sends, so fifteen calls give nine commands.
        main.Start();
        main.SetControlA();
        main.SetSpeed(0x1234);
        main.Start();
        main.Stop();
        pick.SetSpeed(150);
        pick.SetControlA();
        pick.Start();
        pick.ClearControlB();
        pick.Start();
        pick.Stop();
        flatBed.Start();
        flatBed.SetControlA();
        flatBed.ClearControlB();
        flatBed.Start();
        flatBed.Stop();
        // Speed goes high byte first: the default 200 is 00 C8 and 0x1234 is 12 34. The third byte
        // holds control B in bit 0 and control A in bit 1, so B alone gives 0x01, A and B give
        // 0x03 and A alone 0x02. Every Stop sends three zeros.
        EXPECT_EQ(Taken(), (std::vector<Sent>{
                               {kMain, {0x00, 0xC8, 0x01}, true},
                               {kMain, {0x12, 0x34, 0x03}, true},
                               {kMain, {0, 0, 0}, true},
                               {kPick, {0x00, 0x96, 0x03}, true},
                               {kPick, {0x00, 0x96, 0x02}, true},
                               {kPick, {0, 0, 0}, true},
                               {kFlatBed, {0x00, 0x01, 0x01}, true},
                               {kFlatBed, {0x00, 0x01, 0x02}, true},
                               {kFlatBed, {0, 0, 0}, true},
                           }));
        // After a Stop, none of the three reports running.
        EXPECT_FALSE(main.Running() || pick.Running() || flatBed.Running());
    }
    // Going away after their stops: the main motor sends nothing, the others their stop again.
    EXPECT_EQ(Taken(), (std::vector<Sent>{{kFlatBed, {0, 0, 0}, true}, {kPick, {0, 0, 0}, true}}));
}

TEST_F(Actuators, GoingAwayStopsWhatTheRulesSay) {
    struct Case {
        const char* name;
        // The return type is shared_ptr<void> so that every actuator type fits one table.
        // make_shared records the concrete deleter, so the reset still runs the right destructor.
        std::function<std::shared_ptr<void>(CScanner&)> make;
        std::vector<Sent> atEnd;
    };
    // The main motor sends its stop on destruction only if it was left running, while the pickup
    // and flatbed motors send it even if they never ran.
    const Case cases[] = {
        {"main motor that never ran",
         [](CScanner& s) { return std::make_shared<CMainMotor>(s); },
         {}},
        {"main motor left running",
         [](CScanner& s) {
             auto motor = std::make_shared<CMainMotor>(s);
             motor->Start();
             return motor;
         },
         {{kMain, {0, 0, 0}, true}}},
        {"pickup motor that never ran",
         [](CScanner& s) { return std::make_shared<CPickMotor>(s); },
         {{kPick, {0, 0, 0}, true}}},
        {"flatbed motor that never ran",
         [](CScanner& s) { return std::make_shared<CFlatBetMotor>(s); },
         {{kFlatBed, {0, 0, 0}, true}}},
        {"LEDs left lit",
         [](CScanner& s) {
             auto led = std::make_shared<CLED>(s);
             led->SetColour(CLED::Colour::Red);
             led->SetExtra();
             return led;
         },
         {{kLed, {0, 0, 0, 0, 0}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<void> actuator = c.make(Scanner());
        Taken();
        // Destroying the actuator here leaves in the log only what its destructor sent.
        actuator.reset();
        EXPECT_EQ(Taken(), c.atEnd);
    }
}

// The first side's colours sit in the high nibble of the pattern byte and the second side's in the
// low nibble, with red 4, green 2 and blue 1. For example, red on both sides gives 0x44, and once
// the first side is off, red, green and blue give 0x07. The extra flag travels alone in the third
// data byte.
TEST_F(Actuators, TheLedPatternLightsTheColoursOfTheSidesThatAreOn) {
    using Colour = CLED::Colour;
    struct Step {
        const char* name;
        std::function<void(CLED&)> change;
        Byte pattern;
        Byte extra;
    };
    // One LED object through the whole table: each step builds on the ones before.
    const Step steps[] = {
        {"red on both sides", [](CLED& l) { l.SetColour(Colour::Red); }, 0x44, 0},
        {"first side off", [](CLED& l) { l.ClearFirstSide(); }, 0x04, 0},
        {"green", [](CLED& l) { l.SetColour(Colour::Green); }, 0x06, 0},
        {"blue", [](CLED& l) { l.SetColour(Colour::Blue); }, 0x07, 0},
        {"colours four to six light nothing",
         [](CLED& l) {
             l.SetColour(Colour::Fourth);
             l.SetColour(Colour::Sixth);
         },
         0x07, 0},
        {"extra", [](CLED& l) { l.SetExtra(); }, 0x07, 1},
        {"second side off", [](CLED& l) { l.ClearSecondSide(); }, 0x00, 1},
        {"second side on again", [](CLED& l) { l.SetSecondSide(); }, 0x07, 1},
        {"extra off keeps the colours", [](CLED& l) { l.ClearExtra(); }, 0x07, 0},
        {"red off", [](CLED& l) { l.ClearColour(Colour::Red); }, 0x03, 0},
    };
    CLED led(Scanner());
    Taken();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(led);
        const std::vector<Sent> sent = Taken();
        // This must stop the step, because sent.back() on an empty vector is undefined.
        ASSERT_FALSE(sent.empty());
        // Every change sends the whole pattern (the step with two changes sends two).
        EXPECT_EQ(sent.back(), (Sent{kLed, {step.pattern, 0, step.extra, 0, 0}, true}));
    }
    // The first side stays off once cleared, and its colours stay dark.
    EXPECT_FALSE(led.FirstSide());
    // Red is set again, but the first side is still cleared, so the high nibble stays 0.
    led.SetColour(Colour::Red);
    EXPECT_EQ(Taken(), (std::vector<Sent>{{kLed, {0x07, 0, 0, 0, 0}, true}}));
}

TEST_F(Actuators, ACommandErrorIsDroppedAndTheFlagsStillFollowTheRequest) {
    // Each fault fails the first use of one sub-code (main, pickup, LED) with a hardware error, so
    // the first command of each is logged as not good.
    StartFresh(R"({"faults": [
        {"kind": "hardwareError", "command": "FF/50", "use": 1, "code": "0E20"},
        {"kind": "hardwareError", "command": "FF/5E", "use": 1, "code": "0E20"},
        {"kind": "hardwareError", "command": "FF/53", "use": 1, "code": "0E20"}]})");
    {
        CMainMotor main(Scanner());
        CPickMotor pick(Scanner());
        CLED led(Scanner());
        Taken();
        EXPECT_NO_THROW(main.Start());
        EXPECT_TRUE(main.Running());
        // The pickup motor was never started, yet its Stop still sends, and it fails.
        EXPECT_NO_THROW(pick.Stop());
        EXPECT_FALSE(pick.Running());
        EXPECT_NO_THROW(led.SetColour(CLED::Colour::Green));
        EXPECT_TRUE(led.ColourSet(CLED::Colour::Green));
        EXPECT_EQ(Taken(), (std::vector<Sent>{{kMain, {0x00, 0xC8, 0x01}, false},
                                              {kPick, {0, 0, 0}, false},
                                              {kLed, {0x22, 0, 0, 0, 0}, false}}));
    }
    // The failed start left the main motor marked running, so going away it sends its stop.
    EXPECT_EQ(Taken(), (std::vector<Sent>{{kLed, {0, 0, 0, 0, 0}, true},
                                          {kPick, {0, 0, 0}, true},
                                          {kMain, {0, 0, 0}, true}}));
}

}  // namespace
