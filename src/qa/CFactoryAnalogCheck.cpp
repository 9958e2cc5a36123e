#include "qa/CFactoryAnalogCheck.h"

#include <cstdio>

#include "device/CCmdError.h"

bool CFactoryAnalogCheck::Passes(Side side, int value, int min, int max) {
    if (side == Side::On) {
        return value >= min && value > max;
    }
    return min <= value && value < max;
}

std::string CFactoryAnalogCheck::FailureText(Side side, int value, int min, int max) {
    char text[96];
    std::snprintf(text, sizeof text,
                  side == Side::On ? "Regi On NG : %d (%d - %d)" : "Regi Off NG : %d (%d - %d)",
                  value, min, max);
    return text;
}

CFactoryAnalogCheck::Outcome CFactoryAnalogCheck::Run(Side side, const StatusRead& read,
                                                      const IniReader& ini,
                                                      const Reading& reading) {
    Outcome outcome;
    const int trials = ini(kSection, "CheckTrial", 1);
    for (int i = 0; i < trials; ++i) {
        std::optional<int> value;
        try {
            ++outcome.reads;
            value = read();
        } catch (const CCmdError&) {
            outcome.result = 1;
            return outcome;
        }
        if (!value) {
            outcome.result = 1;
            return outcome;
        }
        if (reading) {
            reading(*value);
        }
        const int min = ini(kSection, "RegiMidAnalogMin", 0);
        const int max = ini(kSection, "RegiMidAnalogMax", 44);
        if (!Passes(side, *value, min, max)) {
            outcome.result = 1;
            outcome.message = FailureText(side, *value, min, max);
            return outcome;
        }
    }
    return outcome;
}
