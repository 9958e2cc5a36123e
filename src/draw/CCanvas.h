#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// A picture in memory that the drawing classes paint on with cairo: 32-bit pixels, alpha
// first and premultiplied in the machine's byte order, which is the layout of Qt's
// QImage::Format_ARGB32_Premultiplied, so that a window shows the very pixels a file gets.
// A canvas starts white. It throws std::runtime_error when cairo cannot make it (a size out
// of range or no memory).
class CCanvas {
public:
    CCanvas(int width, int height);
    ~CCanvas();
    CCanvas(CCanvas&& other) noexcept;
    CCanvas& operator=(CCanvas&& other) noexcept;
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Bytes from one line of pixels to the next.
    int Stride() const;
    // The pixels after everything drawn so far (Height() lines of Stride() bytes).
    const std::uint8_t* Pixels() const;
    // The picture as a PNG file's bytes; throws std::runtime_error when encoding fails.
    std::vector<std::uint8_t> Png() const;
    // The same as the value of a data: URI, for a page that must carry its pictures inside.
    std::string PngDataUri() const;

    // For the drawing classes: the cairo context and surface (owned by the canvas).
    cairo_t* Cairo() const { return cairo_; }
    cairo_surface_t* Surface() const { return surface_; }

private:
    void Release();

    int width_ = 0;
    int height_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cairo_ = nullptr;
};
