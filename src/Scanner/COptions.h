#pragma once

#include "Scanner/tagOPTIONS.h"

// The second settings base of the scanner object; it starts zeroed.
class COptions : public tagOPTIONS {
public:
    COptions() : tagOPTIONS{} {}
};
