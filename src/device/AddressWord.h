#pragma once

#include <cstdint>

// Several records that travel to a driver (the native still-image pass-through record, the
// ASPI request block) carry buffer and event addresses in 32-bit fields. In a 32-bit process
// the word is the address itself; in a 64-bit process an address does not fit, so the word is
// a token that the driver resolves back to the address while the call runs.
namespace address_word {

// The word for an address; 0 for a null address. The address stays resolvable until the word
// is released.
std::uint32_t Register(void* address);
void Release(std::uint32_t word);
// The address of a registered word; nullptr for 0 or an unknown word.
void* Resolve(std::uint32_t word);

// Registers an address for the lifetime of the object.
class Scoped {
public:
    explicit Scoped(void* address) : word_(Register(address)) {}
    ~Scoped() { Release(word_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    std::uint32_t Word() const { return word_; }

private:
    std::uint32_t word_;
};

}  // namespace address_word
