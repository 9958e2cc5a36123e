#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "base/CMsgBuffer.h"

// What the simulated scanner holds only while it is powered: inputs, actuators, the sheet on
// its way through the paper path, the last sense data and the scratch memory.
struct SimLive {
    struct Motor {
        std::uint16_t value = 0;  // speed (main, pick) or 1 = run (flat-bed)
        Byte flags = 0;
        bool Running() const { return value != 0 || (flags & 0x02) != 0; }
    };

    // Inputs.
    std::uint32_t inputBits = 0;  // keys and other inputs held by the operator
    // Inputs that the scripted operator and timed presses hold: this scanner's own timeline,
    // apart from what the operator file says, so that a file written by another program
    // neither releases them nor keeps them after this scanner is gone.
    std::uint32_t timedBits = 0;
    // The operator holds a sheet at the entry (fed by hand); it stays until the motors or a
    // command take it in.
    bool sheetHeldAtEntry = false;
    bool handSheetInPath = false;  // the sheet in the path is that one, not yet taken in
    bool paperOnTray = false;
    int sheetsOnTray = -1;  // sheets left on the tray; negative: an endless stack
    bool coverOpen = false;
    bool paperJam = false;
    // The sheets fed are blank paper instead of the test chart: the chart's size and white,
    // without the bands and marks printed on it.
    bool blankSheets = false;

    // A sheet in the paper path: where its leading edge is, in mm along the path from the
    // pick roller, moved by the main motor in time. Negative when there is none. A double
    // feed is two sheets travelling together.
    double sheetLeadMm = -1.0;
    int sheetsTogether = 1;
    bool doubleFeedNext = false;  // the next pick takes two sheets
    long long paperMovedAtMs = 0;
    bool SheetInPath() const { return sheetLeadMm >= 0.0; }
    // The double-feed coefficient the sensor measured on the last sheet that passed; none
    // until a sheet has passed since power-on.
    int dfdCoefficient = 0;
    std::uint64_t sheetsPassed = 0;

    // Actuators, as last commanded.
    Motor mainMotor, pickMotor, flatbedMotor;
    std::array<Byte, 5> ledPattern{};
    Byte dfdLightValue = 0;
    bool dfdAdjustMode = false;
    Byte vendorCC = 0;
    Byte vendorDB = 0;
    std::array<Byte, 8> vendorC5{};

    // Reporting.
    std::array<Byte, 14> lastSense{};
    bool hasSense = false;
    std::uint32_t diagnosticCode = 0;
    std::deque<std::string> pendingTexts;
    bool stateFlag8B = false;

    // Time as the simulator's clock last said (milliseconds), the same moment on the wall
    // clock (milliseconds since the epoch), and the scans counted so far.
    long long nowMs = 0;
    long long wallMs = 0;
    std::uint64_t scans = 0;

    // Scratch memory, in 4 KB pages allocated on first write.
    std::map<std::uint32_t, std::array<Byte, 4096>> ram;

    // Fault bookkeeping.
    std::uint64_t commandCount = 0;
    std::map<std::uint32_t, int> uses;  // by command key
    bool loseFlashWrite = false;        // the current flash write does not stick
};
