#include "firmware/CSRecordFile.h"

#include <stdexcept>

void CSRecordFile::Prepare(std::size_t textSize, std::size_t lines) {
    records_.clear();
    records_.reserve(lines);
    // Two digits make a byte, so no file of textSize characters decodes to more.
    capacity_ = textSize / 2;
    // Plain new[]: the block is not zero-filled only to be overwritten by the decode.
    bytes_.reset(capacity_ != 0 ? new Byte[capacity_] : nullptr);
    used_ = 0;
}

CSRecordFile::Record& CSRecordFile::Add(std::size_t line, std::uint32_t address,
                                        std::uint32_t hexLength) {
    Record record;
    record.address = address;
    record.hexLength = hexLength;
    record.offset = used_;
    record.line = line;
    const std::size_t length = hexLength / 2;
    if (length > capacity_ - used_) {
        throw std::logic_error("firmware record bytes beyond the prepared size");
    }
    used_ += length;
    records_.push_back(record);
    return records_.back();
}
