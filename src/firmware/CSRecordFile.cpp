/*
 * Keeps a firmware file's text and records each data field by its offset into that text, so the
 * field's bytes can be decoded over its digits.
 */
#include "firmware/CSRecordFile.h"

#include <stdexcept>
#include <utility>

void CSRecordFile::Reset(std::string text) {
    text_ = std::move(text);
    records_.clear();
}

CSRecordFile::Record& CSRecordFile::Add(std::size_t line, std::uint32_t address,
                                        std::string_view field) {
    const std::size_t offset = static_cast<std::size_t>(field.data() - text_.data());
    // Only a view into text_ is accepted, because the offset stored is counted from the start of
    // text_ and would point elsewhere for any other buffer.
    if (field.data() < text_.data() || offset + field.size() > text_.size()) {
        throw std::logic_error("a firmware record field outside the file's text");
    }
    Record record;
    record.address = address;
    record.hexLength = static_cast<std::uint32_t>(field.size());
    record.offset = offset;
    record.line = line;
    records_.push_back(record);
    return records_.back();
}
