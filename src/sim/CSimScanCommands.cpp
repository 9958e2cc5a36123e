/*
 * Registers the SEND handler for data type 00h, which checks the CDB and the outgoing data and
 * then keeps nothing.
 */
#include "sim/CSimScanCommands.h"

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

void CSimScanCommands::Register(CSimCommandTable& table) {
    table.RegisterSend(0x00, [this](const SimExchange& e) { return SendShading(e); });
}

SimResult CSimScanCommands::SendShading(const SimExchange& exchange) {
    // Byte 1 and the 16-bit field at byte 4 must both be zero.
    if (exchange.cdb[1] != 0 || SimReply::Get16(exchange.cdb, 4) != 0) {
        return SimReply::Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutComplete(exchange)) {
        return *bad;
    }
    return SimReply::Good();
}
