#pragma once

#include "commands/CMessage.h"

// A marker without data: start scanning (request side).
class CMessageStart : public CMessage {
public:
    int Type() const override { return kStart; }
};
