#pragma once

#include "sim/CSimCommandTable.h"

class CSimEngine;

// Who the scanner is and what it reports about itself: TEST UNIT READY, REQUEST SENSE,
// INQUIRY (standard data and the capabilities page F0h), the diagnostic result, component
// versions, the error log, the pending texts and state flags, the information page with the
// double-feed coefficient, and the reset and boot-program switches.
class CSimIdentityCommands {
public:
    static constexpr std::size_t kStandardInquirySize = 48;
    static constexpr std::size_t kCapabilitiesSize = 48;
    static constexpr Byte kCapabilitiesPage = 0xF0;
    static constexpr std::uint16_t kBaseResolution = 600;
    static constexpr std::uint32_t kMaxLength = 8400;  // 14 inches at 600 dpi
    static constexpr Byte kCapabilityByte = 0x03;      // duplex, colour
    static constexpr std::size_t kComponentSize = 24;
    static constexpr std::size_t kInformationSize = 16;

    explicit CSimIdentityCommands(CSimEngine& engine) : engine_(engine) {}
    void Register(CSimCommandTable& table);

    // Maximum width in base units for a sensor type: the raw line of one side.
    static std::uint32_t MaxWidth(Byte sensorType);

private:
    SimResult TestUnitReady(const SimExchange& exchange);
    SimResult RequestSense(const SimExchange& exchange);
    SimResult Inquiry(const SimExchange& exchange);
    SimResult DiagnosticResult(const SimExchange& exchange);
    SimResult ComponentVersion(const SimExchange& exchange);
    SimResult ErrorLog(const SimExchange& exchange);
    SimResult PendingText(const SimExchange& exchange);
    SimResult StateFlag(const SimExchange& exchange);
    SimResult Information(const SimExchange& exchange);
    SimResult PaperEjected(const SimExchange& exchange);
    SimResult BusControl(const SimExchange& exchange);
    SimResult NoDataVendor(const SimExchange& exchange);

    CSimEngine& engine_;
};
