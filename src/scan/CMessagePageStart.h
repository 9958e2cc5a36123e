#pragma once

#include "base/CMessage.h"

// A marker without data: a page begins.
class CMessagePageStart : public CMessage {
public:
    int Type() const override { return kPageStart; }
};
