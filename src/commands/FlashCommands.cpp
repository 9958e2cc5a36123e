/*
 * Builds the flash erase, write and read blocks through one helper. The helper puts the address at
 * offset 2 and the length in the block's transfer-length field, after checking the length against
 * kMaxFlashTransfer.
 */
#include "commands/FlashCommands.h"

#include <stdexcept>
#include <string>

#include "commands/CommandCodes.h"

namespace commands {

namespace {

CCommandBlock FlashBlock(Byte operation, std::uint32_t address, std::uint32_t length,
                         DataDirection direction) {
    // Anything above 1024 bytes throws before a block exists, so callers must split longer
    // stretches themselves.
    if (length > kMaxFlashTransfer) {
        throw std::out_of_range("flash transfer of " + std::to_string(length) + " bytes");
    }
    CCommandBlock cdb({operation, 0, 0, 0, 0, 0, 0, 0, 0, 0}, direction, length);
    cdb.Set32(2, address);
    cdb.SetTransferLength(length);
    return cdb;
}

}  // namespace

CCommandBlock EraseFlashBlock(std::uint32_t address) {
    // Erase carries no data, so length 0 passes the check and no data phase is announced.
    return FlashBlock(opcode::kFirmwareTransfer, address, 0, DataDirection::None);
}

CCommandBlock WriteFlash(std::uint32_t address, std::uint32_t length) {
    return FlashBlock(opcode::kWriteFlash, address, length, DataDirection::Out);
}

CCommandBlock ReadFlash(std::uint32_t address, std::uint32_t length) {
    return FlashBlock(opcode::kReadFlash, address, length, DataDirection::In);
}

}  // namespace commands
