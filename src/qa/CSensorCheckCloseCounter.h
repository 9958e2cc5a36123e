#pragma once

#include <cstdint>

// When the factory sensor check closes by itself: once the operated word is exactly the four
// inputs and the exit sensor (E2000002h) for ten timer ticks, about a second after the last
// input was recognised. Any other input seen operated keeps the window open; the operator
// closes it then.
class CSensorCheckCloseCounter {
public:
    static constexpr std::uint32_t kCloseWord = 0xE2000002u;
    static constexpr int kTicksToClose = 10;

    // One timer tick; true when the window closes now (the counter starts over).
    bool Tick(std::uint32_t operated);
    int Count() const { return count_; }

private:
    int count_ = 0;
};
