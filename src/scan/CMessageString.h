#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "scan/CMessageAny.h"

struct tagMESSAGESTRING {
    std::int32_t item;
};

// A text for one setting item; item 56 is a progress text for the user.
class CMessageString : public CMessageAny, public tagMESSAGESTRING {
public:
    CMessageString(std::int32_t itemNumber, std::string text)
        : tagMESSAGESTRING{itemNumber}, text_(std::move(text)) {}

    int Type() const override { return kString; }
    int Item() const override { return item; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};
