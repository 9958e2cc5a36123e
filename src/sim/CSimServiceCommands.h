#pragma once

#include "sim/CSimCommandTable.h"

class CSimEngine;

// The scanner's stored service values: both service data pages, the scale rate, the
// registration data in its four layouts, the feed sensor reference, the double-feed values
// page and the double-feed light value.
class CSimServiceCommands {
public:
    static constexpr Byte kServicePage = 0x8C;
    static constexpr std::uint32_t kThreePositionQualifier = 512;
    static constexpr std::uint32_t kImprinterQualifier = 1;
    static constexpr std::uint32_t kDfdLightParameter = 0x51;

    explicit CSimServiceCommands(CSimEngine& engine) : engine_(engine) {}
    void Register(CSimCommandTable& table);

private:
    SimResult ReadServicePage(const SimExchange& exchange);
    SimResult WriteServicePage(const SimExchange& exchange);
    SimResult ReadScaleRate(const SimExchange& exchange);
    SimResult WriteScaleRate(const SimExchange& exchange);
    SimResult ReadRegistration(const SimExchange& exchange);
    SimResult WriteRegistration(const SimExchange& exchange);
    SimResult ReadFeedReference(const SimExchange& exchange);
    SimResult WriteFeedReference(const SimExchange& exchange);
    SimResult ReadFeedSensor(const SimExchange& exchange);
    SimResult ReadDfdPage(const SimExchange& exchange);
    SimResult WriteDfdPage(const SimExchange& exchange);
    SimResult GenericVendor(const SimExchange& exchange);

    CSimEngine& engine_;
};
