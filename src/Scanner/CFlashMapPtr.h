#pragma once

#include <memory>

#include "Scanner/CFlashMap.h"

// Holds one flash map, owned or borrowed. Replacing the map or dropping the holder destroys
// the previous map only when the holder owned it.
class CFlashMapPtr {
public:
    CFlashMapPtr() = default;
    CFlashMapPtr(const CFlashMapPtr&) = delete;
    CFlashMapPtr& operator=(const CFlashMapPtr&) = delete;

    void Reset(std::unique_ptr<CFlashMap> map) {
        owned_ = std::move(map);
        map_ = owned_.get();
    }
    // Borrows a map that lives elsewhere (for example a map a test keeps).
    void Borrow(CFlashMap* map) {
        owned_.reset();
        map_ = map;
    }
    bool Owns() const { return owned_ != nullptr; }
    CFlashMap* Get() const { return map_; }
    CFlashMap* operator->() const { return map_; }
    explicit operator bool() const { return map_ != nullptr; }

private:
    std::unique_ptr<CFlashMap> owned_;
    CFlashMap* map_ = nullptr;
};
