#pragma once

#include "commands/CMessage.h"

// A marker without data: a page begins.
class CMessagePageStart : public CMessage {
public:
    int Type() const override { return kPageStart; }
};
