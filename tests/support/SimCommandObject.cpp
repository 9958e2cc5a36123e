/*
 * Adapts CCommandObject calls to a simulated scanner. DataIn, DataOut and NoData each pack their
 * block and buffer into a SimExchange and hand it to Run, which turns an unconnected or failed
 * result into a CCmdError. Open succeeds only while the scanner is present and sets the device
 * name; Close clears it.
 */
#include "support/SimCommandObject.h"

#include "device/CCmdError.h"

bool SimCommandObject::Open() {
    if (!scanner_.Present()) {
        return false;
    }
    SetDeviceName(name_);
    return true;
}

void SimCommandObject::Close() {
    SetDeviceName("");
}

// The connection check comes before the sense check, so a scanner that is off the bus yields the
// not-connected code rather than sense; on success the scanner's transferred count is returned.
int SimCommandObject::Run(const SimExchange& exchange) {
    const SimResult result = scanner_.Execute(exchange);
    if (!result.connected) {
        throw CCmdError::FromCode(kDeviceNotConnected);
    }
    if (!result.good) {
        throw CCmdError::FromSense(result.sense);
    }
    return static_cast<int>(result.transferred);
}

int SimCommandObject::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    SimExchange exchange;
    exchange.cdb = cdb.Bytes();
    exchange.direction = SimDirection::In;
    exchange.dataIn = std::span<Byte>(data, length);
    return Run(exchange);
}

int SimCommandObject::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    SimExchange exchange;
    exchange.cdb = cdb.Bytes();
    exchange.direction = SimDirection::Out;
    exchange.dataOut = std::span<const Byte>(data, length);
    return Run(exchange);
}

int SimCommandObject::NoData(const CCDB& cdb) {
    SimExchange exchange;
    exchange.cdb = cdb.Bytes();
    return Run(exchange);
}
