/*
 * Turns addresses into 32-bit words and back. When a pointer fits in 32 bits, the word is the
 * address bits themselves and nothing is stored. Otherwise a process-wide registry, guarded by one
 * mutex, maps handed-out words to addresses, and Register, Release and Resolve all go through it.
 */
#include "device/AddressWord.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace address_word {

namespace {

// Decided at compile time; each function discards the branch for the other pointer width through
// if constexpr.
constexpr bool kAddressesFitInWord = sizeof(void*) <= sizeof(std::uint32_t);

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, void*> addresses;
    // The next word to try. It grows by one per attempt and wraps past 0xFFFFFFFF back to 0, which
    // Register skips.
    std::uint32_t next = 0x10000;
};

Registry& TheRegistry() {
    // A function-local static is built once, on first use, and its initialisation is safe across
    // threads.
    static Registry registry;
    return registry;
}

}  // namespace

std::uint32_t Register(void* address) {
    if (address == nullptr) {
        return 0;
    }
    if constexpr (kAddressesFitInWord) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    } else {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // Words are handed out in turn; 0 is never used and a word still in use is skipped.
        std::uint32_t word;
        do {
            word = registry.next++;
        } while (word == 0 || registry.addresses.contains(word));
        registry.addresses.emplace(word, address);
        return word;
    }
}

void Release(std::uint32_t word) {
    // In the direct-address mode nothing was stored, so there is nothing to release.
    if constexpr (!kAddressesFitInWord) {
        if (word == 0) {
            return;
        }
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        registry.addresses.erase(word);
    } else {
        (void)word;
    }
}

void* Resolve(std::uint32_t word) {
    if (word == 0) {
        return nullptr;
    }
    if constexpr (kAddressesFitInWord) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(word));
    } else {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.addresses.find(word);
        return found == registry.addresses.end() ? nullptr : found->second;
    }
}

}  // namespace address_word
