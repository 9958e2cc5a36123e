#pragma once

#include <cstdint>
#include <string>

#include "device/CCommandObject.h"
#include "sim/CSimScanner.h"

// A transport straight over a simulated scanner, for tests that need a CCommandObject before
// the real driver seams are in place. A failed command throws CCmdError::FromSense with the
// scanner's sense data; so does a short read that the scanner flags with the incorrect-length
// indicator. A command while the scanner is off the bus throws the system error code 1167
// (device not connected).
class SimCommandObject : public CCommandObject {
public:
    static constexpr std::uint32_t kDeviceNotConnected = 1167;

    explicit SimCommandObject(CSimScanner& scanner, std::string name = "NORVEL HXD-118 USB")
        : scanner_(scanner), name_(std::move(name)) {}

    bool Open() override;
    void Close() override;
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override;
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override;
    int NoData(const CCDB& cdb) override;
    void Rescan() override {}
    std::uint32_t StatusWord() override { return 0; }
    bool WantedDevicePresent() override { return scanner_.Present(); }

    using CCommandObject::DataIn;
    using CCommandObject::DataOut;

private:
    int Run(const SimExchange& exchange);

    CSimScanner& scanner_;
    std::string name_;
};
