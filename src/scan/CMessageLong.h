#pragma once

#include <cstdint>

#include "scan/CMessageAny.h"

struct tagMESSAGELONG {
    std::int32_t item;
    // 16-bit settings take the low half, byte settings the low byte.
    std::int32_t value;
};

// Sets one setting item to a 32-bit value.
class CMessageLong : public CMessageAny, public tagMESSAGELONG {
public:
    CMessageLong(std::int32_t itemNumber, std::int32_t itemValue)
        : tagMESSAGELONG{itemNumber, itemValue} {}

    int Type() const override { return kLong; }
    int Item() const override { return item; }
    std::int32_t Value() const { return value; }
};
