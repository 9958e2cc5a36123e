/*
 * An image record that derives from tagOVIIMAGEINFO2 and keeps that base's data, dataSize and
 * format fields in step with a buffer it owns. The buffer comes from malloc or calloc, and
 * Reallocate moves it to an anonymous mapping once it grows to kMappedGrowth bytes or more;
 * mapped_ then picks munmap instead of free. size_ counts the bytes in use and stays within
 * capacity_, the bytes reserved. The allocating and resizing methods end by setting data to null
 * when size_ is zero and to the buffer otherwise. The Create family sizes a fresh buffer from a
 * line format, while SetHeight, AddLinesForOverwrite and KeepLines change the number of lines of
 * an existing one.
 */
#include "scan/CImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

// A failed copy leaves this image empty, because Copy resets it.
CImage& CImage::operator=(const CImage& other) {
    if (this != &other) {
        Copy(other);
    }
    return *this;
}

// Takes the buffer and its bookkeeping, then resets other to an empty default record so its
// destructor frees nothing. data is set again from the buffer just taken.
CImage::CImage(CImage&& other) noexcept
    : tagOVIIMAGEINFO2(other),
      buffer_(std::exchange(other.buffer_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      attribute_(other.attribute_) {
    data = size_ == 0 ? nullptr : buffer_;
    other.Reset();
}

CImage& CImage::operator=(CImage&& other) noexcept {
    if (this != &other) {
        // This image's own buffer is freed before other's is taken.
        Release();
        static_cast<tagOVIIMAGEINFO2&>(*this) = other;
        buffer_ = std::exchange(other.buffer_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        attribute_ = other.attribute_;
        data = size_ == 0 ? nullptr : buffer_;
        other.Reset();
    }
    return *this;
}

namespace {

// Rounds up to whole pages, the length mmap, mremap and munmap work in: with 4096-byte pages, 5000
// bytes become 8192. The page size is read only once.
std::size_t WholePages(std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

CImage::~CImage() {
    Release();
}

void CImage::Release() {
    // A mapped buffer is unmapped with the same rounded length it was mapped with.
    if (mapped_) {
        ::munmap(buffer_, WholePages(capacity_));
    } else {
        std::free(buffer_);
    }
    buffer_ = nullptr;
    mapped_ = false;
}

void CImage::Reset() {
    Release();
    size_ = 0;
    capacity_ = 0;
    static_cast<tagOVIIMAGEINFO2&>(*this) = tagOVIIMAGEINFO2();
}

bool CImage::Allocate(int lineWidth, int lineBytes, int lines, int bits, int samples, int arrange,
                      bool zeroed) {
    Reset();
    // This runs before the checks below, so a refused allocation still leaves an empty image with
    // attribute 0.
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
    // dataSize is 32-bit, so larger buffers are refused. Zero bytes is allowed and leaves data
    // null.
    if (bytes > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    if (bytes > 0) {
        // calloc gets fresh pages from the system already zero, without clearing them again.
        buffer_ = static_cast<std::uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (buffer_ == nullptr) {
            return false;
        }
    }
    size_ = bytes;
    capacity_ = bytes;
    width = lineWidth;
    bytesPerLine = lineBytes;
    height = lines;
    bitsPerSample = bits;
    samplesPerPixel = samples;
    arrangement = arrange;
    dataSize = static_cast<std::int32_t>(bytes);
    data = size_ == 0 ? nullptr : buffer_;
    return true;
}

bool CImage::Create(int lineWidth, int lineBytes, int lines, int bits, int samples, int arrange) {
    return Allocate(lineWidth, lineBytes, lines, bits, samples, arrange, true);
}

bool CImage::CreateForOverwrite(int lineWidth, int lineBytes, int lines, int bits, int samples,
                                int arrange) {
    return Allocate(lineWidth, lineBytes, lines, bits, samples, arrange, false);
}

bool CImage::CreateBitmap(int lineWidth, int lines, int bitsPerPixel) {
    // Lines are padded to whole 32-bit words: 100 pixels at 1 bit give 16 bytes.
    const long long lineBytes =
        ((static_cast<long long>(lineWidth) * bitsPerPixel + 31) / 32 * 32) / 8;
    if (lineBytes > INT32_MAX) {
        return false;
    }
    // 24 bits become three 8-bit samples, line-sequential, with that padded line length for each
    // plane.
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
    if (this == &other) {
        return true;
    }
    // A negative stride marks an arrangement Stride does not know.
    const std::int64_t stride = other.Stride();
    if (stride < 0 || stride > INT32_MAX ||
        !CreateForOverwrite(other.width, other.bytesPerLine, other.height, other.bitsPerSample,
                            other.samplesPerPixel, other.arrangement)) {
        Reset();
        return false;
    }
    xResolution = other.xResolution;
    yResolution = other.yResolution;
    attribute_ = other.attribute_;
    // The other's fields are open to change, so its buffer may be shorter than its format
    // says: what it lacks is zero.
    const std::size_t copied = std::min(size_, other.size_);
    if (copied > 0) {
        std::memcpy(buffer_, other.buffer_, copied);
    }
    if (copied < size_) {
        std::memset(buffer_ + copied, 0, size_ - copied);
    }
    return true;
}

void CImage::SetResolution(int x, int y) {
    xResolution = x;
    // A y of -1 means the same resolution in both directions.
    yResolution = y == -1 ? x : y;
}

// Changes only the reserved room. size_ is cut down to the new capacity but never raised, and on
// failure nothing changes.
bool CImage::Reallocate(std::size_t capacity) {
    if (capacity == 0) {
        Release();
    } else if (mapped_) {
        // The kernel moves the pages if it must; their contents are never copied.
        void* moved =
            ::mremap(buffer_, WholePages(capacity_), WholePages(capacity), MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            return false;
        }
        buffer_ = static_cast<std::uint8_t*>(moved);
    } else if (capacity > capacity_ && capacity >= kMappedGrowth) {
        void* mapped = ::mmap(nullptr, WholePages(capacity), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            return false;
        }
        if (size_ > 0) {
            // Only the bytes in use are copied.
            std::memcpy(mapped, buffer_, size_);
        }
        std::free(buffer_);
        buffer_ = static_cast<std::uint8_t*>(mapped);
        mapped_ = true;
    } else {
        // Smaller heap buffers, and any shrink of one, stay with realloc.
        auto* moved = static_cast<std::uint8_t*>(std::realloc(buffer_, capacity));
        if (moved == nullptr) {
            return false;
        }
        buffer_ = moved;
    }
    capacity_ = capacity;
    size_ = std::min(size_, capacity);
    data = size_ == 0 ? nullptr : buffer_;
    return true;
}

bool CImage::SetHeight(int lines) {
    // Sets the buffer to exactly lines strides: added lines are zeroed, surplus lines are dropped
    // and the room is trimmed.
    const std::int64_t stride = Stride();
    // The product is taken in 64 bits, so a height whose buffer would pass INT32_MAX is refused
    // instead of wrapping.
    if (lines < 0 || stride < 0 || stride * lines > INT32_MAX) {
        return false;
    }
    const auto bytes = static_cast<std::size_t>(stride * lines);
    const std::size_t kept = std::min(size_, bytes);
    if (bytes != capacity_ && !Reallocate(bytes)) {
        return false;
    }
    if (bytes > kept) {
        std::memset(buffer_ + kept, 0, bytes - kept);
    }
    size_ = bytes;
    height = lines;
    dataSize = static_cast<std::int32_t>(size_);
    data = size_ == 0 ? nullptr : buffer_;
    return true;
}

bool CImage::AddLinesForOverwrite(int lines) {
    const std::int64_t stride = Stride();
    // The buffer must hold exactly height lines, so the new lines start right after the last one.
    if (lines < 0 || stride < 0 || height < 0 ||
        stride * (static_cast<std::int64_t>(height) + lines) > INT32_MAX ||
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) != size_) {
        return false;
    }
    // The added lines keep whatever bytes the buffer holds there.
    const std::size_t bytes = size_ + static_cast<std::size_t>(stride * lines);
    if (bytes > capacity_) {
        // Half as much again: a page of n strips moves O(log n) times.
        const std::size_t ahead =
            std::min<std::size_t>(capacity_ + capacity_ / 2, static_cast<std::size_t>(INT32_MAX));
        // With 1000000 bytes reserved and 1100000 needed, the room becomes 1500000; a need above
        // half again is taken as it is.
        if (!Reallocate(std::max(bytes, ahead))) {
            return false;
        }
    }
    size_ = bytes;
    height += lines;
    dataSize = static_cast<std::int32_t>(size_);
    data = size_ == 0 ? nullptr : buffer_;
    return true;
}

bool CImage::KeepLines(int first, int count) {
    const std::int64_t stride = Stride();
    // All of the image's lines must lie in the buffer before any of them are moved.
    if (first < 0 || count < 0 || stride < 0 || static_cast<std::int64_t>(first) + count > height ||
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) > size_) {
        return false;
    }
    const auto bytes = static_cast<std::size_t>(stride * count);
    if (first > 0 && bytes > 0) {
        // memmove is used because the kept lines and their new place can overlap.
        std::memmove(buffer_, buffer_ + static_cast<std::size_t>(stride * first), bytes);
    }
    size_ = bytes;
    if (bytes != capacity_) {
        // Shrinking never fails to keep the bytes; a refused trim only keeps the room.
        Reallocate(bytes);
    }
    height = count;
    dataSize = static_cast<std::int32_t>(size_);
    data = size_ == 0 ? nullptr : buffer_;
    return true;
}

// Line-sequential lines hold one plane of bytesPerLine for each sample, so three samples of 300
// bytes are 900 bytes apart. Any other arrangement gives -1, which the resizing and copying
// methods refuse.
std::int64_t CImage::Stride() const {
    if (arrangement == kPixelInterleaved) {
        return bytesPerLine;
    }
    if (arrangement == kLineSequential) {
        return static_cast<std::int64_t>(samplesPerPixel) * bytesPerLine;
    }
    return -1;
}

// Nothing is bounds-checked: x is a byte offset within the line and y a line number, and the
// caller keeps both in range.
std::uint8_t* CImage::PixelAddress(int x, int y) {
    return buffer_ + y * Stride() + x;
}

const std::uint8_t* CImage::PixelAddress(int x, int y) const {
    return buffer_ + y * Stride() + x;
}

// For 8-bit single-sample images, fills one value per line: the byte at offset x of that line.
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
    // Compares the first width × bitsPerSample bits of each line and ignores the padding after
    // them. 10 pixels of 1 bit give one whole byte plus 2 bits, so restMask is 0xC0, the top two
    // bits.
    const long long bits = static_cast<long long>(width) * bitsPerSample;
    const std::size_t wholeBytes = static_cast<std::size_t>(bits / 8);
    const int restBits = static_cast<int>(bits % 8);
    // Leading bits of a byte are its high bits, as in 1-bit images.
    const std::uint8_t restMask = static_cast<std::uint8_t>(0xFF00 >> restBits);
    const std::size_t needed = wholeBytes + (restBits != 0 ? 1 : 0);
    // Lines too short to hold those bits fail the comparison instead of being read past their end.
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
