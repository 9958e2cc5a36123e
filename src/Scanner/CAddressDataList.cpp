/*
 * Add hands back a reference to the stored record, and it stays valid while the list grows because
 * the vector moves only the owning pointers.
 */
#include "Scanner/CAddressDataList.h"

CAddressData& CAddressDataList::Add(std::unique_ptr<CAddressData> record) {
    records_.push_back(std::move(record));
    return *records_.back();
}

CAddressData& CAddressDataList::Add(const CAddressData& record) {
    return Add(std::make_unique<CAddressData>(record));
}

std::unique_ptr<CAddressData> CAddressDataList::TakeFirst() {
    if (records_.empty()) {
        return nullptr;
    }
    std::unique_ptr<CAddressData> first = std::move(records_.front());
    records_.erase(records_.begin());
    return first;
}
