#include "scan/CImage.h"

#include <algorithm>
#include <cstring>
#include <new>

CImage& CImage::operator=(const CImage& other) {
    if (this != &other) {
        Copy(other);
    }
    return *this;
}

CImage::CImage(CImage&& other) noexcept
    : tagOVIIMAGEINFO2(other), buffer_(std::move(other.buffer_)), attribute_(other.attribute_) {
    data = buffer_.empty() ? nullptr : buffer_.data();
    other.Reset();
}

CImage& CImage::operator=(CImage&& other) noexcept {
    if (this != &other) {
        static_cast<tagOVIIMAGEINFO2&>(*this) = other;
        buffer_ = std::move(other.buffer_);
        attribute_ = other.attribute_;
        data = buffer_.empty() ? nullptr : buffer_.data();
        other.Reset();
    }
    return *this;
}

void CImage::Reset() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    static_cast<tagOVIIMAGEINFO2&>(*this) = tagOVIIMAGEINFO2();
}

bool CImage::Create(int lineWidth, int lineBytes, int lines, int bits, int samples, int arrange) {
    Reset();
    attribute_ = 0;
    if (lineBytes < 0 || lines < 0) {
        return false;
    }
    // Line-sequential lines hold one plane per sample, a stride apart; the buffer must reach
    // the last plane of the last line or PixelAddress would point past it.
    const std::size_t planes =
        arrange == kLineSequential && samples > 1 ? static_cast<std::size_t>(samples) : 1;
    const std::size_t bytes =
        planes * static_cast<std::size_t>(lineBytes) * static_cast<std::size_t>(lines);
    if (bytes > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    try {
        buffer_.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width = lineWidth;
    bytesPerLine = lineBytes;
    height = lines;
    bitsPerSample = bits;
    samplesPerPixel = samples;
    arrangement = arrange;
    dataSize = static_cast<std::int32_t>(bytes);
    data = buffer_.empty() ? nullptr : buffer_.data();
    return true;
}

bool CImage::CreateBitmap(int lineWidth, int lines, int bitsPerPixel) {
    const long long lineBytes =
        ((static_cast<long long>(lineWidth) * bitsPerPixel + 31) / 32 * 32) / 8;
    if (lineBytes > INT32_MAX) {
        return false;
    }
    if (bitsPerPixel == 24) {
        return Create(lineWidth, static_cast<int>(lineBytes), lines, 8, 3, kLineSequential);
    }
    return Create(lineWidth, static_cast<int>(lineBytes), lines, bitsPerPixel, 1, kLineSequential);
}

bool CImage::CreateLike(const CImage& other) {
    const std::int64_t stride = other.Stride();
    if (stride < 0 || stride > INT32_MAX) {
        return false;
    }
    // Bytes per line stays one plane's, so a copy has the planes where the original has them.
    if (!Create(other.width, other.bytesPerLine, other.height, other.bitsPerSample,
                other.samplesPerPixel, other.arrangement)) {
        return false;
    }
    xResolution = other.xResolution;
    yResolution = other.yResolution;
    attribute_ = other.attribute_;
    return true;
}

bool CImage::Copy(const CImage& other) {
    if (!CreateLike(other)) {
        return false;
    }
    std::copy_n(other.buffer_.begin(), std::min(buffer_.size(), other.buffer_.size()),
                buffer_.begin());
    return true;
}

void CImage::SetResolution(int x, int y) {
    xResolution = x;
    yResolution = y == -1 ? x : y;
}

bool CImage::SetHeight(int lines) {
    const std::int64_t stride = Stride();
    if (lines < 0 || stride < 0 || stride * lines > INT32_MAX) {
        return false;
    }
    try {
        buffer_.resize(static_cast<std::size_t>(stride * lines), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    height = lines;
    dataSize = static_cast<std::int32_t>(buffer_.size());
    data = buffer_.empty() ? nullptr : buffer_.data();
    return true;
}

std::int64_t CImage::Stride() const {
    if (arrangement == kPixelInterleaved) {
        return bytesPerLine;
    }
    if (arrangement == kLineSequential) {
        return static_cast<std::int64_t>(samplesPerPixel) * bytesPerLine;
    }
    return -1;
}

std::uint8_t* CImage::PixelAddress(int x, int y) {
    return buffer_.data() + y * Stride() + x;
}

const std::uint8_t* CImage::PixelAddress(int x, int y) const {
    return buffer_.data() + y * Stride() + x;
}

bool CImage::ColumnProfile(std::vector<std::uint8_t>& profile, int x) const {
    if (bitsPerSample != 8 || samplesPerPixel == 3) {
        return false;
    }
    if (samplesPerPixel != 1) {
        return true;
    }
    // A column outside the line would read past the buffer.
    if (x < 0 || x >= bytesPerLine || Stride() <= 0) {
        return false;
    }
    try {
        profile.resize(static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        profile[static_cast<std::size_t>(y)] = *PixelAddress(x, y);
    }
    return true;
}

bool CImage::Compare(const CImage& other) const {
    if (width != other.width || height != other.height || bitsPerSample != other.bitsPerSample ||
        samplesPerPixel != other.samplesPerPixel || arrangement != other.arrangement) {
        return false;
    }
    const long long bits = static_cast<long long>(width) * bitsPerSample;
    const std::size_t wholeBytes = static_cast<std::size_t>(bits / 8);
    const int restBits = static_cast<int>(bits % 8);
    // Leading bits of a byte are its high bits, as in 1-bit images.
    const std::uint8_t restMask = static_cast<std::uint8_t>(0xFF00 >> restBits);
    const std::size_t needed = wholeBytes + (restBits != 0 ? 1 : 0);
    if (height > 0 && (static_cast<std::int64_t>(needed) > Stride() ||
                       static_cast<std::int64_t>(needed) > other.Stride())) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* a = PixelAddress(0, y);
        const std::uint8_t* b = other.PixelAddress(0, y);
        if (std::memcmp(a, b, wholeBytes) != 0) {
            return false;
        }
        if (restBits != 0 && ((a[wholeBytes] ^ b[wholeBytes]) & restMask) != 0) {
            return false;
        }
    }
    return true;
}
