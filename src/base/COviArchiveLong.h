#pragma once

#include <cstdint>

#include "base/COviArchive.h"

// A 32-bit integer profile value.
class COviArchiveLong : public COviArchive {
public:
    COviArchiveLong() = default;
    explicit COviArchiveLong(std::int32_t value) : value_(value), loaded_(value) {}

    int TypeTag() const override { return 1; }
    bool IsModified() const override { return value_ != loaded_; }

    // Reads the value (defaultValue when missing) and remembers section and entry.
    std::int32_t Read(const CProfileStore& store, std::string_view section, std::string_view entry,
                      std::int32_t defaultValue);
    // Writes the value under the remembered section and entry, only when it was modified.
    void Save(CProfileStore& store);

    std::int32_t Value() const { return value_; }
    void Set(std::int32_t value) { value_ = value; }
    std::int32_t LoadedValue() const { return loaded_; }

private:
    std::int32_t value_ = 0;
    std::int32_t loaded_ = 0;
};
