#include "scan/CStripDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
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

// Every byte of a strip is written by the decoding (the bytes a line's decoding leaves are
// cleared first), so its buffer is not cleared beforehand.
std::unique_ptr<CMessageImage> CreateStrip(const CSetting& settings, std::size_t lines) {
    const bool duplex = settings.duplex != 0;
    auto strip = std::make_unique<CMessageImage>();
    // Bytes per line are one plane's, so the strip's stride is the raw line's length.
    if (!strip->CreateForOverwrite(duplex ? 2 * settings.width : settings.width,
                                   static_cast<int>(LineBytes(settings) / Planes(settings)),
                                   static_cast<int>(lines), settings.bitsPerSample,
                                   settings.samplesPerPixel, CImage::kLineSequential)) {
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

// Decodes the raw lines of one strip's format into the strip's lines, every plane of a raw
// line into the same plane of the strip's line.
class CLineDecoder {
public:
    CLineDecoder(int sensorType, const CSetting& settings)
        : deinterleaver_(CSegmentLayout::For(sensorType, settings.xResolution), settings.width,
                         settings.duplex != 0),
          planes_(Planes(settings)),
          share_(LineBytes(settings) / planes_),
          untouched_(deinterleaver_.UntouchedRanges(share_, share_)) {}

    // Bytes of one decoded line in the strip.
    std::size_t DestLineBytes() const { return planes_ * share_; }

    void Decode(const std::uint8_t* raw, std::uint8_t* dest) const {
        for (std::size_t c = 0; c < planes_; ++c) {
            std::uint8_t* plane = dest + c * share_;
            for (const auto& [first, last] : untouched_) {
                std::memset(plane + first, 0, last - first);
            }
            deinterleaver_.Decode(raw + c * share_, share_, plane, share_);
        }
    }

private:
    CLineDeinterleaver deinterleaver_;
    std::size_t planes_;
    std::size_t share_;
    std::vector<std::pair<std::size_t, std::size_t>> untouched_;
};

}  // namespace

std::unique_ptr<CMessageImage> CStripDecoder::Convert(CMsgBuffer& carry,
                                                      const CSetting& settings) const {
    const std::size_t lineBytes = LineBytes(settings);
    const std::size_t lines = lineBytes == 0 ? 0 : carry.Size() / lineBytes;
    auto strip = CreateStrip(settings, lines);

    const CLineDecoder decoder(sensorType_, settings);
    const std::uint8_t* raw = carry.Data();
    std::uint8_t* dest = strip->data;
    for (std::size_t y = 0; y < lines; ++y) {
        decoder.Decode(raw + y * lineBytes, dest + y * decoder.DestLineBytes());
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

    const CLineDecoder decoder(sensorType_, settings);
    const std::size_t destLineBytes = decoder.DestLineBytes();
    std::uint8_t* dest = strip->data;
    const std::uint8_t* raw = block->Data();
    std::size_t used = 0;
    std::size_t y = 0;
    if (carried > 0) {
        // The line that starts in the carry and ends in the block.
        std::vector<std::uint8_t> straddling(carry->Vector());
        straddling.insert(straddling.end(), raw, raw + (lineBytes - carried));
        decoder.Decode(straddling.data(), dest);
        used = lineBytes - carried;
        y = 1;
    }
    for (; y < lines; ++y, used += lineBytes) {
        decoder.Decode(raw + used, dest + y * destLineBytes);
    }
    if (used < block->Size()) {
        carry =
            std::make_unique<CMsgBuffer>(std::span<const Byte>(raw + used, block->Size() - used));
    } else {
        carry.reset();
    }
    return strip;
}
