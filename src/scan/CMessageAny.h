#pragma once

#include "base/CMessage.h"

// A message that addresses one setting item of the scan settings.
class CMessageAny : public CMessage {
public:
    virtual int Item() const = 0;

    // The item of a progress text; the other items are the scan settings' (CSetting).
    static constexpr int kItemProgressText = 56;
};
