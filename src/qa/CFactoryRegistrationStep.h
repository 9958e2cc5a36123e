#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Translate.h"

class CScannerCorvid;

// The factory window's registration adjustment: the main window's preview routine, but the
// value found is written only inside the accepted range; outside it the operator is told by
// how much it missed, and the value that was in force is put back.
class CFactoryRegistrationStep {
public:
    static constexpr int kStartValue = -24;
    static constexpr double kLimit = 18.89;  // 600 dpi dots, 0.80 mm
    static constexpr int kSettleMs = 1000;

    // What the step needs of the scanner; every call may throw a CCmdError.
    struct Device {
        std::function<std::int16_t()> readValue;
        std::function<void(std::int16_t)> writeValue;
        // The preview scan at the value in force; the top edge in 300 dpi lines in each of
        // the two columns, 0 where none was found.
        std::function<std::array<int, 2>()> previewEdges;
        // The settling wait and the scan at 600 dpi that follow a written value.
        std::function<void(int milliseconds)> wait;
        std::function<void()> secondScan;
    };
    // The device over the scanner object.
    static Device On(CScannerCorvid& scanner);

    struct Outcome {
        int edge = 0;      // e: 300 dpi lines
        int position = 0;  // p = e x 600 / 300
        int value = 0;     // r = p - 24
        double mm = 0.0;   // r x 254 / 6000
        bool written = false;
        // Outside the range: the message for the operator (English before the colon;
        // translated by LimitMessage's caller through Message).
        bool upper = false;
    };

    // r for an edge, and m for r.
    static int Value(int edge) { return edge * 600 / 300 + kStartValue; }
    static double Millimetres(double value) { return value * 254.0 / 6000.0; }
    static bool WithinLimits(int value) { return -kLimit <= value && value <= kLimit; }

    // Reads the value in force, writes -24, scans, and writes either r or the value in force
    // again. An edge missing in either column counts as no sheet at all (e = 0): an average
    // with one missing column would write half the true value as if it were good.
    static Outcome Measure(const Device& device);
    // After a written value: the settling wait and the scan at 600 dpi, whose image is not
    // used.
    static void Settle(const Device& device);

    // "Registration upper limit exceeded:0.85mm", or the lower limit's text with its hint
    // that no sheet was there; the English text before the colon passes through translate.
    static std::string Message(const Outcome& outcome,
                               const std::function<std::string(const char*)>& translate);
    static constexpr const char* kUpperText = Translatable("Registration upper limit exceeded");
    static constexpr const char* kLowerText = Translatable(
        "No document is set. Please set a document.\nRegistration lower limit exceeded");
};
