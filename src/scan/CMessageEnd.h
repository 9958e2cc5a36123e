#pragma once

#include "base/CMessage.h"

// A marker without data: the end of the job (request side) or of all output (result side).
class CMessageEnd : public CMessage {
public:
    int Type() const override { return kEnd; }
};
