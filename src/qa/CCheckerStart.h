#pragma once

#include <string>

class CScanner;

// What the checker does with a newly connected scanner before its checks: the INQUIRY of
// vital product data page F0h (48 bytes; a failure is shown and the checker goes on) and the
// hardware error state (a failure is shown and the checker ends for this scanner). The wizard
// and `hxd118ctl check all` both start with it.
struct CCheckerStart {
    // The text of the INQUIRY's command error; empty when it succeeded.
    std::string inquiryError;
    // The text of the hardware error (or of the failed read); empty when none.
    std::string hardwareError;

    // Whether the checks may run.
    bool MayCheck() const { return hardwareError.empty(); }

    static CCheckerStart Run(CScanner& scanner);
};
