#pragma once

#include <cstdint>

#include "Scanner/CScanner.h"
#include "device/CCmdError.h"

// The key and sensor word for windows that poll it: a failed read shows every input
// released instead of ending the poll.
inline std::uint32_t SensorStateOrZero(CScanner& scanner) {
    try {
        return scanner.ReadSensorState();
    } catch (const CCmdError&) {
        return 0;
    }
}
