#pragma once

#include "sim/CSimCommandTable.h"

class CSimEngine;

// The mechanism: OBJECT POSITION, motors and LEDs (recorded as last commanded), the sensor
// state, the status with the AD channels and the double-feed readings, the analog readings,
// the double-feed adjustment mode and the small vendor commands (C2h, C5h, E9h, FF CCh, D6h,
// DBh, DCh).
class CSimMechanismCommands {
public:
    static constexpr std::size_t kStatusSize = 16;
    static constexpr std::size_t kAnalogSize = 128;
    static constexpr std::size_t kImprinterStateSize = 10;

    explicit CSimMechanismCommands(CSimEngine& engine) : engine_(engine) {}
    void Register(CSimCommandTable& table);

    // The status page (FF 55h): the AD channels, with the double-feed light reading at byte 2
    // and the detection value at byte 3.
    std::array<Byte, kStatusSize> Status() const;

private:
    SimResult ObjectPosition(const SimExchange& exchange);
    SimResult Motor(const SimExchange& exchange);
    SimResult Leds(const SimExchange& exchange);
    SimResult SensorState(const SimExchange& exchange);
    SimResult ReadStatus(const SimExchange& exchange);
    SimResult ReadAnalog(const SimExchange& exchange);
    SimResult DfdAdjustMode(const SimExchange& exchange);
    SimResult VendorCC(const SimExchange& exchange);
    SimResult ImprinterState(const SimExchange& exchange);
    SimResult ReadVendorByte(const SimExchange& exchange);
    SimResult WriteVendorByte(const SimExchange& exchange);
    SimResult VendorC2(const SimExchange& exchange);
    SimResult VendorC5(const SimExchange& exchange);
    SimResult VendorE9(const SimExchange& exchange);

    CSimEngine& engine_;
};
