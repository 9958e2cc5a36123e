#pragma once

#include <cstdint>

// The scanner object's option record.
struct tagOPTIONS {
    // 1: the still-image transport carries commands; 0: the ASPI transport.
    std::int32_t activeTransport;
};
