#pragma once

#include <optional>

#include "sim/CSimCommandTable.h"

class CSimEngine;

// Flash (erase 2Ch, write 2Dh, read 2Eh) and the scanner's memory (read 3Bh, write 3Ch).
//
// Memory map as the memory commands see it: the flash blocks at their own addresses (read
// only; bytes between blocks read as FFh), scratch RAM at kRamStart (read and write, zero
// until written), and read-only registers at kRegisterStart: the 32-bit sensor state, then the
// 16 AD channels, then the 16-bit scale rate. Other addresses read as 0 and refuse writes.
class CSimMemoryCommands {
public:
    static constexpr std::uint32_t kMaxFlashTransfer = 1024;
    static constexpr std::uint32_t kRamStart = 0x20000000;
    static constexpr std::uint32_t kRamSize = 0x80000;
    static constexpr std::uint32_t kRegisterStart = 0x40000000;
    static constexpr std::uint32_t kSensorStateRegister = kRegisterStart;
    static constexpr std::uint32_t kAdChannelRegisters = kRegisterStart + 4;
    static constexpr std::uint32_t kScaleRateRegister = kRegisterStart + 20;
    static constexpr std::uint32_t kRegisterSize = 22;

    explicit CSimMemoryCommands(CSimEngine& engine) : engine_(engine) {}
    void Register(CSimCommandTable& table);

private:
    SimResult EraseFlash(const SimExchange& exchange);
    SimResult WriteFlash(const SimExchange& exchange);
    SimResult ReadFlash(const SimExchange& exchange);
    SimResult ReadMemory(const SimExchange& exchange);
    SimResult WriteMemory(const SimExchange& exchange);
    Byte MemoryByte(std::uint32_t address) const;
    // Whether the program running now may change flash: none (refused), true (every block,
    // the protected region too) or false (all but the protected region).
    std::optional<bool> FlashWriteAllowance() const;

    CSimEngine& engine_;
};
