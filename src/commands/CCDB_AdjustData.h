#pragma once

#include "commands/CCommandBlock.h"
#include "commands/CPageData.h"
#include "commands/tagSETTING.h"

// The analog adjustment page (40 bytes): the working gains, offsets and the twelve LED
// values (direct and opposite Red, Green, Blue of each side) that the scanner applies to
// the next reads. Sent with E1h, read back with E0h.
class CCDB_AdjustData : public CPageData {
public:
    static constexpr std::size_t kSize = 40;

    // A zero page, the buffer a read fills.
    CCDB_AdjustData();
    explicit CCDB_AdjustData(const tagSETTING& setting);

    // Puts the page's values back into the working values of a record.
    void StoreInto(tagSETTING& setting) const;

    // E1h / E0h with byte 5 = 03h, 40 bytes out / in.
    static CCommandBlock SendBlock();
    static CCommandBlock ReadBlock();
};
