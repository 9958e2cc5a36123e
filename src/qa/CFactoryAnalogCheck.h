#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/Translate.h"

// The analog check of the factory window: the double-feed sensor at the entry (byte 2 of the
// scanner status) must read above the middle band while a sheet is held there (Regi On) and
// inside it once the sheet has gone (Regi Off), "CheckTrial" times in a row. The band comes
// from the tool INI section "CheckAnalog", read at every evaluation.
class CFactoryAnalogCheck {
public:
    enum class Side { On, Off };

    static constexpr const char* kSection = "CheckAnalog";
    static constexpr const char* kErrorCaption = Translatable("Analog Check Error");

    // The tool INI's integer reader: (section, key, default) -> value.
    using IniReader =
        std::function<int(const std::string& section, const std::string& key, int defaultValue)>;
    // One status read: byte 2, or nullopt when the reply was shorter than 16 bytes. A command
    // error is thrown (CCmdError).
    using StatusRead = std::function<std::optional<int>()>;
    // Where each reading goes as it is taken (the factory result of the side).
    using Reading = std::function<void(int value)>;

    struct Outcome {
        int result = 0;       // 0 when every read passed, 1 otherwise
        int reads = 0;        // status reads made
        std::string message;  // the failure's text for a box captioned kErrorCaption; empty
                              // for a command error or a short reply, which say nothing
    };

    // Regi On passes when v >= min and v > max; Regi Off when min <= v < max.
    static bool Passes(Side side, int value, int min, int max);
    // "Regi On NG : %d (%d - %d)" or "Regi Off NG : %d (%d - %d)", translated, filled with
    // value, min and max.
    static std::string FailureText(Side side, int value, int min, int max);

    // The check as the wait window's worker runs it; stops at the first failing read.
    static Outcome Run(Side side, const StatusRead& read, const IniReader& ini,
                       const Reading& reading);
};
