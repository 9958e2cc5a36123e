#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The description of an image buffer. Fields keep their order; `data` points at the first
// pixel byte of the owning image's buffer.
struct tagOVIIMAGEINFO2 {
    static constexpr std::int32_t kRecordSize = 68;

    std::int32_t size = kRecordSize;
    std::uint8_t* data = nullptr;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    std::int32_t width = 0;          // pixels per line (duplex: both sides side by side)
    std::int32_t height = 0;         // lines
    std::int32_t bytesPerLine = 0;   // bytes of one line of one plane
    std::int32_t dataSize = 0;       // bytes in the buffer
    std::int32_t bitsPerSample = 0;  // 1, 8, 12 or 16
    std::int32_t samplesPerPixel = 0;
    // 0: pixel-interleaved lines; 1: line-sequential planes (a line holds its planes in turn).
    std::int32_t arrangement = 1;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
    std::int32_t reserved3 = 0;
    std::int32_t reserved4 = 0;
    std::int32_t reserved5 = 0;
    std::int32_t reserved6 = 0;
};

// An image that owns one contiguous pixel buffer described by its information record.
// Creating operations report an allocation failure by returning false.
class CImage : public tagOVIIMAGEINFO2 {
public:
    static constexpr std::int32_t kPixelInterleaved = 0;
    static constexpr std::int32_t kLineSequential = 1;

    CImage() = default;
    CImage(const CImage& other) : tagOVIIMAGEINFO2() { Copy(other); }
    CImage& operator=(const CImage& other);
    CImage(CImage&& other) noexcept;
    CImage& operator=(CImage&& other) noexcept;
    virtual ~CImage();

    // Frees the old buffer, resets the record and allocates stride x height bytes (for
    // line-sequential planes: samples x bytesPerLine per line), all zero.
    //
    // A colour page is 8 bits per sample, 3 samples, line-sequential: every line holds the
    // red, the green and the blue plane in turn, each bytesPerLine long.
    bool Create(int width, int bytesPerLine, int height, int bitsPerSample, int samplesPerPixel,
                int arrangement);
    // The same without clearing the bytes: for a buffer the caller fills whole at once. A page
    // is large, and zeroing it first would cost as much as filling it.
    bool CreateForOverwrite(int width, int bytesPerLine, int height, int bitsPerSample,
                            int samplesPerPixel, int arrangement);
    // Lines padded to 32 bits; 24 bits per pixel are three 8-bit samples, other depths one.
    bool CreateBitmap(int width, int height, int bitsPerPixel);
    // The other's format, resolutions and attribute.
    bool CreateLike(const CImage& other);
    // CreateLike, then the other's pixel data.
    bool Copy(const CImage& other);

    // y = -1 takes x.
    void SetResolution(int x, int y = -1);
    // Keeps the first lines, resizing the buffer to stride x lines (new bytes are zero).
    bool SetHeight(int lines);
    // Adds lines at the end whose bytes the caller fills. Room is reserved ahead, so that a
    // page growing strip by strip is not moved for every strip.
    bool AddLinesForOverwrite(int lines);
    // Keeps lines [first, first + count) and frees the room of the others and any reserve.
    bool KeepLines(int first, int count);

    // Bytes from one line to the next: bytes per line (arrangement 0), samples x bytes per
    // line (arrangement 1), else -1.
    std::int64_t Stride() const;
    std::uint8_t* PixelAddress(int x, int y);
    const std::uint8_t* PixelAddress(int x, int y) const;
    std::uint8_t* Line(int y) { return PixelAddress(0, y); }
    const std::uint8_t* Line(int y) const { return PixelAddress(0, y); }

    // The 8-bit gray column x, top to bottom. Fails for bits other than 8, for three
    // samples, for a column outside the lines and when the array cannot be sized; other
    // sample counts succeed without copying.
    bool ColumnProfile(std::vector<std::uint8_t>& profile, int x) const;
    // Same format and the first width x bits bits of every line agree.
    bool Compare(const CImage& other) const;

    std::int32_t Attribute() const { return attribute_; }
    void SetAttribute(std::int32_t value) { attribute_ = value; }
    std::size_t BufferSize() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }

private:
    void Reset();
    bool Allocate(int width, int bytesPerLine, int height, int bitsPerSample, int samplesPerPixel,
                  int arrangement, bool zeroed);
    // Moves the buffer to hold capacity bytes (keeping the first size bytes that fit).
    bool Reallocate(std::size_t capacity);

    // Frees the buffer however it was made.
    void Release();

    // A buffer that grows beyond this is mapped from the system, not taken from malloc: it
    // grows by remapping, never by a copy that holds the old and the new buffer at once, the
    // room reserved ahead takes no memory until lines are written to it, and its memory goes
    // back to the system when it is freed. (malloc decides by a threshold that it raises as
    // large blocks are freed, so a page of a later scan could otherwise grow by copying, and
    // leave its old room in the heap.)
    static constexpr std::size_t kMappedGrowth = 1 << 20;

    // malloc'd, or mapped (mapped_) once it grew past kMappedGrowth.
    std::uint8_t* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
    std::int32_t attribute_ = 0;
};
