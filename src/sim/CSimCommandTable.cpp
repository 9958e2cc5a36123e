/*
 * Fills and consults the simulated scanner's dispatch arrays. Dispatch looks up the first CDB byte
 * in commands_. For READ(10), SEND(10) and the vendor code, the first sub-registration installs a
 * top-level handler that looks up the third CDB byte in the matching sub-table.
 */
#include "sim/CSimCommandTable.h"

#include "sim/SimReply.h"

void CSimCommandTable::Register(Byte operationCode, std::size_t cdbLength, Handler handler) {
    commands_[operationCode] = Entry{cdbLength, std::move(handler)};
}

void CSimCommandTable::RegisterRead(Byte dataTypeCode, Handler handler) {
    reads_[dataTypeCode] = std::move(handler);
    // Only the first sub-registration installs the forwarding handler; later ones only fill the
    // sub-table. A direct Register of the code made earlier keeps its own handler.
    if (!Knows(kRead10)) {
        // Reading cdb[2] needs no length check here, because Dispatch has already required exactly
        // 10 bytes.
        Register(kRead10, 10,
                 [this](const SimExchange& e) { return DispatchSub(reads_, e.cdb[2], e); });
    }
}

void CSimCommandTable::RegisterSend(Byte dataTypeCode, Handler handler) {
    sends_[dataTypeCode] = std::move(handler);
    if (!Knows(kSend10)) {
        Register(kSend10, 10,
                 [this](const SimExchange& e) { return DispatchSub(sends_, e.cdb[2], e); });
    }
}

void CSimCommandTable::RegisterVendor(Byte subCode, Handler handler) {
    vendor_[subCode] = std::move(handler);
    if (!Knows(kVendor)) {
        Register(kVendor, 10,
                 [this](const SimExchange& e) { return DispatchSub(vendor_, e.cdb[2], e); });
    }
}

SimResult CSimCommandTable::DispatchSub(const std::array<Handler, 256>& table, Byte code,
                                        const SimExchange& exchange) {
    if (!table[code]) {
        return SimReply::Fail(SimSense::kInvalidFieldInCdb);
    }
    return table[code](exchange);
}

SimResult CSimCommandTable::Dispatch(const SimExchange& exchange) const {
    // The empty case is checked before cdb[0] is read.
    if (exchange.cdb.empty()) {
        return SimReply::Fail(SimSense::kInvalidFieldInCdb);
    }
    const Entry& entry = commands_[exchange.cdb[0]];
    if (!entry.handler) {
        return SimReply::Fail(SimSense::kInvalidOperationCode);
    }
    // The length is checked after the code lookup, so an unknown code of any length answers 20h
    // rather than 24h.
    if (exchange.cdb.size() != entry.cdbLength) {
        return SimReply::Fail(SimSense::kInvalidFieldInCdb);
    }
    return entry.handler(exchange);
}
