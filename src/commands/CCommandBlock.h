#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "device/CCDB.h"

// Which way the data phase of a command goes, seen from the tool.
enum class DataDirection { None, In, Out };

// A command block together with the data phase it announces: the direction and the number
// of bytes. The builders in commands/Commands.h return these, so a caller can issue a
// command (commands/IssueCommand.h) without knowing where its fields sit.
//
// The data length is fixed when the block is built; change a block's length only by
// building a new one, so that the block and its data phase cannot disagree.
class CCommandBlock : public CCDB {
public:
    // The largest value a 24-bit length or parameter field holds.
    static constexpr std::uint32_t kMax24 = 0xFFFFFF;

    // Throws std::invalid_argument for a nonzero length without a data phase.
    CCommandBlock(std::initializer_list<Byte> bytes, DataDirection direction,
                  std::size_t dataLength);

    DataDirection Direction() const { return direction_; }
    std::size_t DataLength() const { return dataLength_; }

protected:
    // Sets the 24-bit field at offset; throws std::out_of_range for a value above kMax24
    // rather than silently cutting it.
    void Set24Checked(std::size_t offset, std::uint32_t value);

private:
    DataDirection direction_;
    std::size_t dataLength_;
};
