#pragma once

#include <memory>

#include "base/CMsgBuffer.h"
#include "commands/CSetting.h"
#include "scan/CMessageImage.h"

// Turns raw page data into image strips: every whole line at the front of a carry block is
// de-interleaved by the sensor type's segment layout; a partial last line stays in the
// block for the next one.
//
// The conversion moves single bytes: 8-bit gray, or 8-bit colour whose raw lines hold the
// red, green and blue planes in turn; a colour strip keeps them as line-sequential planes.
class CStripDecoder {
public:
    explicit CStripDecoder(int sensorType) : sensorType_(sensorType) {}

    // The strip of the whole lines in carry (possibly 0 lines), in the settings' format;
    // the converted bytes are removed from carry. Throws std::bad_alloc when the strip
    // cannot be allocated (carry is then unchanged).
    std::unique_ptr<CMessageImage> Convert(CMsgBuffer& carry, const CSetting& settings) const;
    // The same for a carry (possibly none) followed by a new block, without joining them
    // first: a line that straddles the two is assembled on its own, and what is left of the
    // block after its last whole line becomes the carry (none when nothing is left).
    std::unique_ptr<CMessageImage> Convert(std::unique_ptr<CMsgBuffer>& carry,
                                           std::unique_ptr<CMsgBuffer> block,
                                           const CSetting& settings) const;

    int SensorType() const { return sensorType_; }

private:
    int sensorType_;
};
