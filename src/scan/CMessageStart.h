#pragma once

#include "base/CMessage.h"

// A marker without data: start scanning (request side).
class CMessageStart : public CMessage {
public:
    int Type() const override { return kStart; }
};
