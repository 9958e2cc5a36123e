#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Scanner/CAddressData.h"

// An owning, ordered list of address records: dropping the list drops its records.
class CAddressDataList {
public:
    using Records = std::vector<std::unique_ptr<CAddressData>>;

    CAddressDataList() = default;
    CAddressDataList(CAddressDataList&&) = default;
    CAddressDataList& operator=(CAddressDataList&&) = default;

    // Appends the record and answers it.
    CAddressData& Add(std::unique_ptr<CAddressData> record);
    CAddressData& Add(const CAddressData& record);

    // Room for count more records, so that a long file is not copied as the list grows.
    void Reserve(std::size_t count) { records_.reserve(records_.size() + count); }
    std::size_t Size() const { return records_.size(); }
    bool Empty() const { return records_.empty(); }
    CAddressData& operator[](std::size_t index) { return *records_[index]; }
    const CAddressData& operator[](std::size_t index) const { return *records_[index]; }
    void Clear() { records_.clear(); }
    // Takes the first record out of the list; empty when the list is empty.
    std::unique_ptr<CAddressData> TakeFirst();

    Records::iterator begin() { return records_.begin(); }
    Records::iterator end() { return records_.end(); }
    Records::const_iterator begin() const { return records_.begin(); }
    Records::const_iterator end() const { return records_.end(); }

private:
    Records records_;
};
