#pragma once

#include <string>

#include "base/COviArchive.h"

// A string profile value; modified means different byte for byte from the value read.
class COviArchiveString : public COviArchive {
public:
    COviArchiveString() = default;
    explicit COviArchiveString(std::string value) : value_(value), loaded_(std::move(value)) {}

    int TypeTag() const override { return 2; }
    bool IsModified() const override { return value_ != loaded_; }

    // Reads the value (defaultValue when missing) and remembers section and entry.
    const std::string& Read(const CProfileStore& store, std::string_view section,
                            std::string_view entry, std::string_view defaultValue);
    // Writes the value under the remembered section and entry, only when it was modified.
    void Save(CProfileStore& store);

    const std::string& Value() const { return value_; }
    void Set(std::string value) { value_ = std::move(value); }
    const std::string& LoadedValue() const { return loaded_; }

private:
    std::string value_;
    std::string loaded_;
};
