/*
 * Owns column-sum buffers in the order Add moves them in, gives checked indexed access and
 * range-for iteration, and joins them all into one buffer.
 */
#pragma once

#include <cstddef>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"

// An ordered list of column-sum buffers (one per colour, side or pass).
class CSumBufList {
public:
    void Add(CSumBuf buffer) { buffers_.push_back(std::move(buffer)); }
    std::size_t Count() const { return buffers_.size(); }
    bool Empty() const { return buffers_.empty(); }
    CSumBuf& At(std::size_t index) { return buffers_.at(index); }
    const CSumBuf& At(std::size_t index) const { return buffers_.at(index); }
    void Clear() { buffers_.clear(); }
    // All buffers joined in order.
    CSumBuf Joined() const {
        CSumBuf joined;
        for (const CSumBuf& buffer : buffers_) {
            joined.Concatenate(buffer);
        }
        return joined;
    }

    auto begin() { return buffers_.begin(); }
    auto end() { return buffers_.end(); }
    auto begin() const { return buffers_.begin(); }
    auto end() const { return buffers_.end(); }

private:
    std::vector<CSumBuf> buffers_;
};
