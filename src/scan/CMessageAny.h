#pragma once

#include "commands/CMessage.h"

// A message that addresses one setting item of the scan settings.
class CMessageAny : public CMessage {
public:
    virtual int Item() const = 0;

    // Item numbers the scan threads use besides the scan settings themselves.
    static constexpr int kItemBitsPerSample = 8;
    static constexpr int kItemBytesPerLine = 10;
    static constexpr int kItemScanSourceMode = 53;
    static constexpr int kItemProgressText = 56;
};
