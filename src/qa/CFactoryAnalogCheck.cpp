/*
 * Checks the entry sensor's analog readings against the band from the INI file and builds the
 * failure text. Run repeats a status read up to the configured number of trials and hands each
 * value to the reading callback. It stops at the first read that throws, returns a short reply or
 * falls outside the band.
 */
#include "qa/CFactoryAnalogCheck.h"

#include <string>

#include "base/Translate.h"
#include "device/CCmdError.h"

// With the defaults min 0 and max 44, Regi On passes for 45 and above and Regi Off passes for 0 to
// 43, so 44 fails on both sides.
bool CFactoryAnalogCheck::Passes(Side side, int value, int min, int max) {
    if (side == Side::On) {
        return value >= min && value > max;
    }
    return min <= value && value < max;
}

std::string CFactoryAnalogCheck::FailureText(Side side, int value, int min, int max) {
    // The translation comes from a file: its %d are filled in order by hand rather than read
    // as a format, so that a wrong placeholder in the file cannot read past the numbers.
    std::string text = TranslateText(side == Side::On ? Translatable("Regi On NG : %d (%d - %d)")
                                                      : Translatable("Regi Off NG : %d (%d - %d)"));
    // The search resumes after the inserted digits. Numbers left over once no placeholder remains
    // are dropped, and placeholders beyond the third stay as literal "%d".
    std::size_t from = 0;
    for (const int number : {value, min, max}) {
        const std::size_t at = text.find("%d", from);
        if (at == std::string::npos) {
            break;
        }
        const std::string digits = std::to_string(number);
        text.replace(at, 2, digits);
        from = at + digits.size();
    }
    return text;
}

CFactoryAnalogCheck::Outcome CFactoryAnalogCheck::Run(Side side, const StatusRead& read,
                                                      const IniReader& ini,
                                                      const Reading& reading) {
    Outcome outcome;
    // A trial count of zero or less runs no read, so the outcome passes with reads at 0.
    const int trials = ini(kSection, "CheckTrial", 1);
    for (int i = 0; i < trials; ++i) {
        std::optional<int> value;
        try {
            // The count goes up before the call, so a read that throws is still counted.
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
        // The band is read again on every trial, so a change to the INI file between trials
        // applies at once.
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
