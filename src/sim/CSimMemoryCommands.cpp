/*
 * Serves the flash and memory commands over the engine's state. The flash commands check the CDB,
 * ask FlashWriteAllowance what the running program may change, and pass the request to the state's
 * flash, turning a Protected status into write protection and any other failure into an invalid
 * CDB field. The memory commands address one 32-bit space. MemoryByte resolves each address to
 * flash, paged RAM, synthesised registers or zero. Writes reach only RAM and mark the engine
 * dirty.
 */
#include "sim/CSimMemoryCommands.h"

#include <algorithm>
#include <optional>

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

namespace {

using SimReply::Fail;

SimSenseCondition FlashCondition(CSimFlash::Status status) {
    return status == CSimFlash::Status::Protected ? SimSense::kWriteProtected
                                                  : SimSense::kInvalidFieldInCdb;
}

// The address range [address, address + length) must not wrap past the end of the space.
bool RangeFits(std::uint32_t address, std::uint64_t length) {
    // Widening to 64 bits keeps the sum from wrapping. Example: address FFFFFFF0h with length 20h
    // sums past 100000000h and is refused.
    return std::uint64_t{address} + length <= 0x100000000ULL;
}

}  // namespace

std::optional<bool> CSimMemoryCommands::FlashWriteAllowance() const {
    const CSimState& state = engine_.State();
    // The boot program may change every block whatever the configuration says.
    if (state.bootProgram) {
        return true;
    }
    switch (engine_.Config().normalFirmwareFlashAccess) {
        case CSimConfig::FlashAccess::None:
            return std::nullopt;
        case CSimConfig::FlashAccess::All:
            return true;
        default:
            return false;
    }
}

void CSimMemoryCommands::Register(CSimCommandTable& table) {
    table.Register(0x2C, 10, [this](const SimExchange& e) { return EraseFlash(e); });
    table.Register(0x2D, 10, [this](const SimExchange& e) { return WriteFlash(e); });
    table.Register(0x2E, 10, [this](const SimExchange& e) { return ReadFlash(e); });
    table.Register(0x3B, 10, [this](const SimExchange& e) { return ReadMemory(e); });
    table.Register(0x3C, 10, [this](const SimExchange& e) { return WriteMemory(e); });
}

SimResult CSimMemoryCommands::EraseFlash(const SimExchange& exchange) {
    // The transfer length must be 0; the address of the block to erase is read from bytes 2..5.
    if (exchange.cdb[1] != 0 || SimReply::TransferLength(exchange.cdb) != 0) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    const auto allowance = FlashWriteAllowance();
    if (!allowance) {
        return Fail(SimSense::kWriteProtected);
    }
    CSimState& state = engine_.State();
    const auto status = state.flash.Erase(SimReply::Get32(exchange.cdb, 2), *allowance);
    if (status != CSimFlash::Status::Ok) {
        return Fail(FlashCondition(status));
    }
    return SimReply::Good();
}

SimResult CSimMemoryCommands::WriteFlash(const SimExchange& exchange) {
    const std::uint32_t length = SimReply::TransferLength(exchange.cdb);
    if (exchange.cdb[1] != 0 || length > kMaxFlashTransfer) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutComplete(exchange)) {
        return *bad;
    }
    // A zero-length write succeeds once its data phase is complete, without asking for write
    // permission.
    if (length == 0) {
        return SimReply::Good();
    }
    const auto allowance = FlashWriteAllowance();
    if (!allowance) {
        return Fail(SimSense::kWriteProtected);
    }
    CSimState& state = engine_.State();
    const std::uint32_t address = SimReply::Get32(exchange.cdb, 2);
    if (engine_.Live().loseFlashWrite) {
        // A weak cell: the write is acknowledged but the bytes stay as they were. Only the
        // checks of a real write are made.
        std::vector<Byte> probe(length);
        // Reading the same range runs the address checks without programming anything.
        const auto status = state.flash.Read(address, probe);
        return status == CSimFlash::Status::Ok ? SimReply::Good() : Fail(FlashCondition(status));
    }
    const auto status = state.flash.Program(address, exchange.dataOut.first(length), *allowance);
    if (status != CSimFlash::Status::Ok) {
        return Fail(FlashCondition(status));
    }
    return SimReply::Good();
}

SimResult CSimMemoryCommands::ReadFlash(const SimExchange& exchange) {
    const std::uint32_t length = SimReply::TransferLength(exchange.cdb);
    if (exchange.cdb[1] != 0 || length > kMaxFlashTransfer) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    std::vector<Byte> data(length);
    const auto status = engine_.State().flash.Read(SimReply::Get32(exchange.cdb, 2), data);
    if (status != CSimFlash::Status::Ok) {
        return Fail(FlashCondition(status));
    }
    return SimReply::Data(exchange, data);
}

Byte CSimMemoryCommands::MemoryByte(std::uint32_t address) const {
    // An address inside a flash block reads through the mapped view. The byte starts as FFh in
    // case the read leaves it unchanged.
    if (CSimFlash::BlockIndex(address)) {
        Byte b = 0xFF;
        engine_.State().flash.ReadMapped(address, std::span<Byte>(&b, 1));
        return b;
    }
    if (address >= kRamStart && address - kRamStart < kRamSize) {
        const auto& ram = engine_.Live().ram;
        // RAM is a map of 4 KiB pages keyed by the page's start address. A page that was never
        // written reads as 0.
        const auto page = ram.find(address & ~0xFFFu);
        return page == ram.end() ? Byte{0} : page->second[address & 0xFFF];
    }
    if (address >= kRegisterStart && address - kRegisterStart < kRegisterSize) {
        // The register bytes are built fresh for each byte read: sensor state at 0..3, the 16 AD
        // channel bytes at 4..19, and the scale rate at 20..21.
        std::array<Byte, kRegisterSize> registers{};
        SimReply::Put32(registers, 0, engine_.SensorState());
        std::copy(engine_.Config().adChannels.begin(), engine_.Config().adChannels.end(),
                  registers.begin() + 4);
        SimReply::Put16(registers, 20, engine_.State().scaleRate);
        return registers[address - kRegisterStart];
    }
    return 0;
}

SimResult CSimMemoryCommands::ReadMemory(const SimExchange& exchange) {
    const std::uint32_t address = SimReply::Get32(exchange.cdb, 2);
    const std::uint32_t length = SimReply::TransferLength(exchange.cdb);
    if (exchange.cdb[1] != 0 || !RangeFits(address, length)) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    // Straight into the host's buffer: the length may be large, and the host decides it.
    const std::size_t count = std::min<std::size_t>(length, exchange.dataIn.size());
    for (std::size_t i = 0; i < count; ++i) {
        exchange.dataIn[i] = MemoryByte(address + static_cast<std::uint32_t>(i));
    }
    SimResult result;
    result.transferred = count;
    return result;
}

SimResult CSimMemoryCommands::WriteMemory(const SimExchange& exchange) {
    const std::uint32_t address = SimReply::Get32(exchange.cdb, 2);
    const std::uint32_t length = SimReply::TransferLength(exchange.cdb);
    if (exchange.cdb[1] != 0 || !RangeFits(address, length)) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    if (auto bad = SimReply::RequireOutComplete(exchange)) {
        return *bad;
    }
    // Only the RAM takes writes; checked whole before any byte changes.
    if (length > 0 &&
        (address < kRamStart || address - kRamStart > kRamSize - length || length > kRamSize)) {
        return Fail(SimSense::kInvalidFieldInCdb);
    }
    auto& ram = engine_.Live().ram;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t a = address + i;
        // Writing to a page that is not in the map creates it.
        ram[a & ~0xFFFu][a & 0xFFF] = exchange.dataOut[i];
    }
    // RAM is kept in the state folder while the scanner stays powered.
    engine_.MarkDirty();
    return SimReply::Good();
}
