#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "sim/CSimScanner.h"

// The operation-code table of the simulated scanner: one handler per command. READ(10) and
// SEND(10) are dispatched further by their data type code and FFh by its sub-code, so that
// each page or vendor function has its own handler too. Handler groups register themselves;
// a later registration for the same code replaces the earlier one, which is how a fuller
// implementation of a command takes over from a minimal one.
//
// Dispatch checks the block length for the code (6 or 10 bytes, ILLEGAL REQUEST 24h
// otherwise) and answers unknown operation codes with 20h and unknown data type codes or
// sub-codes with 24h. Everything else is the handler's to check.
class CSimCommandTable {
public:
    using Handler = std::function<SimResult(const SimExchange&)>;

    static constexpr Byte kRead10 = 0x28;
    static constexpr Byte kSend10 = 0x2A;
    static constexpr Byte kVendor = 0xFF;

    CSimCommandTable() = default;
    // Handlers of the sub-tables refer to this object.
    CSimCommandTable(const CSimCommandTable&) = delete;
    CSimCommandTable& operator=(const CSimCommandTable&) = delete;

    // cdbLength is the only block length accepted for the code (6 or 10).
    void Register(Byte operationCode, std::size_t cdbLength, Handler handler);
    void RegisterRead(Byte dataTypeCode, Handler handler);
    void RegisterSend(Byte dataTypeCode, Handler handler);
    void RegisterVendor(Byte subCode, Handler handler);

    bool Knows(Byte operationCode) const { return commands_[operationCode].handler != nullptr; }
    SimResult Dispatch(const SimExchange& exchange) const;

private:
    struct Entry {
        std::size_t cdbLength = 0;
        Handler handler;
    };
    static SimResult DispatchSub(const std::array<Handler, 256>& table, Byte code,
                                 const SimExchange& exchange);

    std::array<Entry, 256> commands_{};
    std::array<Handler, 256> reads_{};
    std::array<Handler, 256> sends_{};
    std::array<Handler, 256> vendor_{};
};
