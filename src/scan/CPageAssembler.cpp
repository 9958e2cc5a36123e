#include "scan/CPageAssembler.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

int ImagePlanes(const CImage& image) {
    return image.arrangement == CImage::kLineSequential && image.samplesPerPixel > 1
               ? image.samplesPerPixel
               : 1;
}

}  // namespace

void CPageAssembler::Start(const CImage& strip) {
    const int half = strip.bytesPerLine / 2;
    const int bytes = cut_ == Cut::WholeLines ? strip.bytesPerLine : half;
    for (CImage* image : {&front_, &back_}) {
        if (image == &back_ && cut_ != Cut::BothHalves) {
            break;
        }
        if (!image->CreateForOverwrite(strip.width, bytes, 0, strip.bitsPerSample,
                                       strip.samplesPerPixel, strip.arrangement)) {
            throw std::bad_alloc();
        }
        image->xResolution = strip.xResolution;
        image->yResolution = strip.yResolution;
    }
    started_ = true;
}

void CPageAssembler::Add(const CImage& strip) {
    if (!started_) {
        Start(strip);
    }
    if (strip.height <= 0) {
        return;
    }
    if (cut_ == Cut::WholeLines) {
        // The strip's buffer is its lines one after another: one copy.
        const std::size_t at = front_.BufferSize();
        if (!front_.AddLinesForOverwrite(strip.height)) {
            throw std::bad_alloc();
        }
        const std::size_t added = front_.BufferSize() - at;
        const std::size_t copied = std::min(added, strip.BufferSize());
        if (copied > 0) {
            std::memcpy(front_.data + at, strip.data, copied);
        }
        if (added > copied) {
            std::memset(front_.data + at + copied, 0, added - copied);
        }
        return;
    }
    const int half = front_.bytesPerLine;
    AppendPart(front_, strip, 0, half);
    if (cut_ == Cut::BothHalves) {
        AppendPart(back_, strip, strip.bytesPerLine / 2, half);
    }
}

void CPageAssembler::AppendPart(CImage& target, const CImage& strip, int offset, int bytes) {
    const int first = target.height;
    if (!target.AddLinesForOverwrite(strip.height)) {
        throw std::bad_alloc();
    }
    if (bytes <= 0) {
        return;
    }
    const int planes = ImagePlanes(target);
    const int stripPlanes = ImagePlanes(strip);
    const std::int64_t stripStride = strip.Stride();
    for (int y = 0; y < strip.height; ++y) {
        std::uint8_t* line = target.Line(first + y);
        const std::uint8_t* source =
            static_cast<std::size_t>(stripStride) * static_cast<std::size_t>(y + 1) <=
                    strip.BufferSize()
                ? strip.data + stripStride * y
                : nullptr;
        for (int c = 0; c < planes; ++c) {
            // A strip of another format than the first gives what it has of the plane.
            const int from = offset + c * strip.bytesPerLine;
            const int available =
                source != nullptr && c < stripPlanes
                    ? std::clamp(std::min(strip.bytesPerLine - offset, bytes), 0, bytes)
                    : 0;
            if (available > 0) {
                std::memcpy(line + c * bytes, source + from, static_cast<std::size_t>(available));
            }
            std::memset(line + c * bytes + available, 0,
                        static_cast<std::size_t>(bytes - available));
        }
    }
}

void CPageAssembler::Finish() {
    front_.KeepLines(0, front_.height);
    back_.KeepLines(0, back_.height);
}
