/*
 * Copies each arriving strip's lines onto the end of one or two growing images, so a page is built
 * without keeping the strips. The first Add runs Start, which sizes the images from that strip,
 * the cut and keepPixels_. Each strip then goes in either as one block copy, when image lines and
 * strip lines have the same length, or line by line through AppendPart, which takes a column range
 * of every plane and clears what the strip lacks. Finish trims both images to the lines they hold.
 */
#include "scan/CPageAssembler.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Line-sequential images with several samples are split into samplesPerPixel planes per line; all
// other images count as a single plane.
int ImagePlanes(const CImage& image) {
    return image.arrangement == CImage::kLineSequential && image.samplesPerPixel > 1
               ? image.samplesPerPixel
               : 1;
}

}  // namespace

void CPageAssembler::Start(const CImage& strip) {
    // WholeLines keeps the full strip line, while both half cuts keep one side. Example: a
    // 10000-byte strip line gives 5000 bytes per image.
    const int half = strip.bytesPerLine / 2;
    int bytes = cut_ == Cut::WholeLines ? strip.bytesPerLine : half;
    int width = strip.width;
    // The kept width can shrink the line but never beyond the cut's share. Example: 1000 pixels of
    // 12 bits are 12000 bits, and (12000 + 15) / 16 x 2 = 1500 bytes.
    if (keepPixels_ > 0) {
        // Rounded up to whole 16-bit words, as the scanner pads its lines.
        const std::int64_t bits = std::int64_t{keepPixels_} * std::max(strip.bitsPerSample, 1);
        bytes = static_cast<int>(std::min<std::int64_t>(bytes, (bits + 15) / 16 * 2));
        width = keepPixels_;
    }
    // back_ is only created for BothHalves.
    for (CImage* image : {&front_, &back_}) {
        if (image == &back_ && cut_ != Cut::BothHalves) {
            break;
        }
        if (!image->CreateForOverwrite(width, bytes, 0, strip.bitsPerSample, strip.samplesPerPixel,
                                       strip.arrangement)) {
            throw std::bad_alloc();
        }
        image->xResolution = strip.xResolution;
        image->yResolution = strip.yResolution;
    }
    // This is set even when the first strip has no lines, so Start runs only once.
    started_ = true;
}

void CPageAssembler::Add(const CImage& strip) {
    if (!started_) {
        Start(strip);
    }
    if (strip.height <= 0) {
        return;
    }
    // A single copy needs image lines as long as strip lines: this always holds for WholeLines
    // without keepPixels_, or when the kept length happens to match.
    if (cut_ == Cut::WholeLines &&
        (keepPixels_ <= 0 || front_.bytesPerLine == strip.bytesPerLine)) {
        // The strip's buffer is its lines one after another: one copy.
        const std::size_t at = front_.BufferSize();
        if (!front_.AddLinesForOverwrite(strip.height)) {
            throw std::bad_alloc();
        }
        // If the strip's buffer is shorter than the room just added, the rest is zero-filled.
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
    // Each plane gets the image's line length. The back half starts at the middle of each strip
    // plane line.
    const int kept = front_.bytesPerLine;
    AppendPart(front_, strip, 0, kept);
    if (cut_ == Cut::BothHalves) {
        AppendPart(back_, strip, strip.bytesPerLine / 2, kept);
    }
}

void CPageAssembler::AppendPart(CImage& target, const CImage& strip, int offset, int bytes) {
    const int first = target.height;
    if (!target.AddLinesForOverwrite(strip.height)) {
        throw std::bad_alloc();
    }
    // Lines are still added when no bytes are copied, so both images keep the strip's line count.
    if (bytes <= 0) {
        return;
    }
    const int planes = ImagePlanes(target);
    const int stripPlanes = ImagePlanes(strip);
    const std::int64_t stripStride = strip.Stride();
    for (int y = 0; y < strip.height; ++y) {
        std::uint8_t* line = target.Line(first + y);
        // A strip whose buffer ends before line y gives a null source, and the whole target line
        // is cleared.
        const std::uint8_t* source =
            static_cast<std::size_t>(stripStride) * static_cast<std::size_t>(y + 1) <=
                    strip.BufferSize()
                ? strip.data + stripStride * y
                : nullptr;
        for (int c = 0; c < planes; ++c) {
            // A strip of another format than the first gives what it has of the plane.
            const int from = offset + c * strip.bytesPerLine;
            // The copy is capped by what remains of the strip line after offset and by the plane
            // length. Example: a 3000-byte strip line, offset 1500 and 1600 bytes give 1500 copied
            // and 100 cleared.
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
