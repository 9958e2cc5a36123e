/*
 * Counts ticks whose word equals kCloseWord; the tenth answers true and restarts.
 */
#include "qa/CSensorCheckCloseCounter.h"

bool CSensorCheckCloseCounter::Tick(std::uint32_t operated) {
    if (operated != kCloseWord) {
        return false;
    }
    if (++count_ < kTicksToClose) {
        return false;
    }
    count_ = 0;
    return true;
}
