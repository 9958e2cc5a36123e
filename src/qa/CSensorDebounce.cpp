/*
 * Keeps one run per bit under a mutex. Setup gives every bit the same thresholds and clears its
 * run, and Apply advances or breaks each bit's run per sample.
 */
#include "qa/CSensorDebounce.h"

void CSensorDebounce::Setup(std::int64_t timeThresholdMs, std::uint32_t countThreshold) {
    std::lock_guard lock(mutex_);
    for (BitState& bit : bits_) {
        bit = BitState{};
        bit.timeThreshold = timeThresholdMs;
        bit.countThreshold = countThreshold;
    }
}

std::uint32_t CSensorDebounce::Apply(std::uint32_t mask, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    std::uint32_t reported = 0;
    for (int i = 0; i < 32; ++i) {
        BitState& bit = bits_[static_cast<std::size_t>(i)];
        if (((mask >> i) & 1u) == 0) {
            bit.running = false;
            bit.start = 0;
            bit.count = 0;
            continue;
        }
        if (!bit.running) {
            bit.running = true;
            bit.start = nowMs;
        } else if (nowMs - bit.start > bit.timeThreshold && bit.count > bit.countThreshold) {
            reported |= 1u << i;
        }
        ++bit.count;
    }
    return reported;
}
