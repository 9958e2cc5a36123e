#pragma once

#include <utility>

#include "base/CMessage.h"
#include "scan/CImage.h"

// An image strip or a whole page on its way between threads; it owns its pixels.
class CMessageImage : public CImage, public CMessage {
public:
    CMessageImage() = default;
    explicit CMessageImage(CImage image) : CImage(std::move(image)) {}

    int Type() const override { return kImage; }
};
