#include "scan/CStripDecoder.h"

#include <algorithm>
#include <new>

#include "scan/CLineDeinterleaver.h"
#include "scan/CSegmentLayout.h"

std::unique_ptr<CMessageImage> CStripDecoder::Convert(CMsgBuffer& carry,
                                                      const CSetting& settings) const {
    const std::size_t lineBytes =
        settings.bytesPerLine > 0 ? static_cast<std::size_t>(settings.bytesPerLine) : 0;
    const std::size_t lines = lineBytes == 0 ? 0 : carry.Size() / lineBytes;
    const bool duplex = settings.duplex != 0;
    const int width = settings.width;

    auto strip = std::make_unique<CMessageImage>();
    if (!strip->Create(duplex ? 2 * width : width, static_cast<int>(lineBytes),
                       static_cast<int>(lines), settings.bitsPerSample, settings.samplesPerPixel,
                       CImage::kLineSequential)) {
        throw std::bad_alloc();
    }
    strip->SetResolution(settings.xResolution, settings.yResolution);

    const CLineDeinterleaver deinterleaver(CSegmentLayout::For(sensorType_, settings.xResolution),
                                           width, duplex);
    const std::uint8_t* raw = carry.Data();
    // Lines are laid out bytes-per-line apart in the strip's buffer whatever its plane
    // count, so a colour strip cannot overrun it.
    std::uint8_t* dest = strip->data;
    for (std::size_t y = 0; y < lines; ++y) {
        deinterleaver.Decode(raw + y * lineBytes, lineBytes, dest + y * lineBytes, lineBytes);
    }
    auto& bytes = carry.Vector();
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(lines * lineBytes));
    return strip;
}
