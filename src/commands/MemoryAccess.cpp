/*
 * Reads or writes a one-, two- or four-byte number in scanner memory through the ReadMemory and
 * WriteMemory blocks, with the width's value as the transfer length.
 */
#include "commands/MemoryAccess.h"

#include "commands/Commands.h"
#include "commands/IssueCommand.h"

namespace commands {

std::uint32_t ReadMemoryValue(CCommandObject& transport, std::uint32_t address, MemoryWidth width) {
    const CMsgBuffer data =
        IssueIn(transport, ReadMemory(address, static_cast<std::uint32_t>(width)));
    std::uint32_t value = 0;
    // Bytes are taken most significant first: 12h 34h give 1234h.
    for (const Byte b : data.Bytes()) value = (value << 8) | b;
    return value;
}

void WriteMemoryValue(CCommandObject& transport, std::uint32_t address, MemoryWidth width,
                      std::uint32_t value) {
    const auto count = static_cast<std::uint32_t>(width);
    CMsgBuffer data(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Byte i takes bits from the top down: value 12345678h at word width sends 56h 78h, and
        // the higher bytes are dropped.
        data[i] = static_cast<Byte>(value >> (8 * (count - 1 - i)));
    }
    IssueOut(transport, WriteMemory(address, count), data);
}

}  // namespace commands
