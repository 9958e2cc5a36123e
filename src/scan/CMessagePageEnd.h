#pragma once

#include "base/CMessage.h"

// A marker without data: the current page is complete.
class CMessagePageEnd : public CMessage {
public:
    int Type() const override { return kPageEnd; }
};
