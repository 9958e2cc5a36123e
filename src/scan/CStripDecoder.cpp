#include "scan/CStripDecoder.h"

#include <algorithm>
#include <new>
#include <vector>

#include "scan/CLineDeinterleaver.h"
#include "scan/CSegmentLayout.h"

namespace {

std::size_t LineBytes(const CSetting& settings) {
    return settings.bytesPerLine > 0 ? static_cast<std::size_t>(settings.bytesPerLine) : 0;
}

// A raw line holds its planes one after another (red, green, blue for colour), each an equal
// share of the line and interleaved by segments on its own.
std::size_t Planes(const CSetting& settings) {
    return settings.samplesPerPixel > 1 ? static_cast<std::size_t>(settings.samplesPerPixel) : 1;
}

std::unique_ptr<CMessageImage> CreateStrip(const CSetting& settings, std::size_t lines) {
    const bool duplex = settings.duplex != 0;
    auto strip = std::make_unique<CMessageImage>();
    // Bytes per line are one plane's, so the strip's stride is the raw line's length.
    if (!strip->Create(duplex ? 2 * settings.width : settings.width,
                       static_cast<int>(LineBytes(settings) / Planes(settings)),
                       static_cast<int>(lines), settings.bitsPerSample, settings.samplesPerPixel,
                       CImage::kLineSequential)) {
        throw std::bad_alloc();
    }
    strip->SetResolution(settings.xResolution, settings.yResolution);
    return strip;
}

void Append(std::unique_ptr<CMsgBuffer>& carry, std::unique_ptr<CMsgBuffer> block) {
    if (carry) {
        carry->Vector().insert(carry->Vector().end(), block->Vector().begin(),
                               block->Vector().end());
    } else {
        carry = std::move(block);
    }
}

// Decodes every plane of one raw line into the same plane of the strip's line.
void DecodeLine(const CLineDeinterleaver& deinterleaver, std::size_t planes,
                const std::uint8_t* raw, std::uint8_t* dest, std::size_t lineBytes) {
    const std::size_t share = lineBytes / planes;
    for (std::size_t c = 0; c < planes; ++c) {
        deinterleaver.Decode(raw + c * share, share, dest + c * share, share);
    }
}

}  // namespace

std::unique_ptr<CMessageImage> CStripDecoder::Convert(CMsgBuffer& carry,
                                                      const CSetting& settings) const {
    const std::size_t lineBytes = LineBytes(settings);
    const std::size_t lines = lineBytes == 0 ? 0 : carry.Size() / lineBytes;
    auto strip = CreateStrip(settings, lines);

    const CLineDeinterleaver deinterleaver(CSegmentLayout::For(sensorType_, settings.xResolution),
                                           settings.width, settings.duplex != 0);
    const std::uint8_t* raw = carry.Data();
    std::uint8_t* dest = strip->data;
    for (std::size_t y = 0; y < lines; ++y) {
        DecodeLine(deinterleaver, Planes(settings), raw + y * lineBytes, dest + y * lineBytes,
                   lineBytes);
    }
    auto& bytes = carry.Vector();
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(lines * lineBytes));
    return strip;
}

std::unique_ptr<CMessageImage> CStripDecoder::Convert(std::unique_ptr<CMsgBuffer>& carry,
                                                      std::unique_ptr<CMsgBuffer> block,
                                                      const CSetting& settings) const {
    const std::size_t lineBytes = LineBytes(settings);
    const std::size_t carried = carry ? carry->Size() : 0;
    if (lineBytes == 0 || carried >= lineBytes) {
        // Nothing is saved by keeping them apart.
        Append(carry, std::move(block));
        auto strip = Convert(*carry, settings);
        if (carry->Empty()) {
            carry.reset();
        }
        return strip;
    }

    const std::size_t lines = (carried + block->Size()) / lineBytes;
    auto strip = CreateStrip(settings, lines);
    if (lines == 0) {
        Append(carry, std::move(block));
        if (carry->Empty()) {
            carry.reset();
        }
        return strip;
    }

    const CLineDeinterleaver deinterleaver(CSegmentLayout::For(sensorType_, settings.xResolution),
                                           settings.width, settings.duplex != 0);
    std::uint8_t* dest = strip->data;
    const std::uint8_t* raw = block->Data();
    std::size_t used = 0;
    std::size_t y = 0;
    if (carried > 0) {
        // The line that starts in the carry and ends in the block.
        std::vector<std::uint8_t> straddling(carry->Vector());
        straddling.insert(straddling.end(), raw, raw + (lineBytes - carried));
        DecodeLine(deinterleaver, Planes(settings), straddling.data(), dest, lineBytes);
        used = lineBytes - carried;
        y = 1;
    }
    for (; y < lines; ++y, used += lineBytes) {
        DecodeLine(deinterleaver, Planes(settings), raw + used, dest + y * lineBytes, lineBytes);
    }
    if (used < block->Size()) {
        carry =
            std::make_unique<CMsgBuffer>(std::span<const Byte>(raw + used, block->Size() - used));
    } else {
        carry.reset();
    }
    return strip;
}
