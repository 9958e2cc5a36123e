/*
 * Owns one cairo ARGB32 image surface and its drawing context, painted white at creation. It hands
 * out the context for drawing, the raw pixels, or the picture as PNG bytes or a base64 data URI.
 * Moving transfers both handles and leaves the source empty. Release frees whichever handles are
 * still held, in context-then-surface order.
 */
#include "draw/CCanvas.h"

#include <cairo.h>

#include <stdexcept>
#include <utility>

#include "draw/Base64.h"

CCanvas::CCanvas(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("A picture of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels cannot be drawn.");
    }
    // Cairo reports a failed creation through the surface's status, not through a null pointer. So
    // the status is checked, and the error surface is released before throwing, because the
    // destructor does not run for a constructor that throws.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_surface_status(surface_));
        Release();
        throw std::runtime_error("A picture of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels cannot be drawn: " + reason);
    }
    cairo_ = cairo_create(surface_);
    cairo_set_source_rgb(cairo_, 1, 1, 1);
    cairo_paint(cairo_);
}

CCanvas::~CCanvas() {
    Release();
}

// The source's handles are set to null, so its destructor's Release frees nothing.
CCanvas::CCanvas(CCanvas&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      surface_(std::exchange(other.surface_, nullptr)),
      cairo_(std::exchange(other.cairo_, nullptr)) {}

CCanvas& CCanvas::operator=(CCanvas&& other) noexcept {
    if (this != &other) {
        Release();
        width_ = other.width_;
        height_ = other.height_;
        surface_ = std::exchange(other.surface_, nullptr);
        cairo_ = std::exchange(other.cairo_, nullptr);
    }
    return *this;
}

void CCanvas::Release() {
    if (cairo_ != nullptr) {
        cairo_destroy(cairo_);
        cairo_ = nullptr;
    }
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
}

int CCanvas::Stride() const {
    return cairo_image_surface_get_stride(surface_);
}

const std::uint8_t* CCanvas::Pixels() const {
    // The flush completes any pending drawing before the bytes are read directly.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

std::vector<std::uint8_t> CCanvas::Png() const {
    std::vector<std::uint8_t> bytes;
    // The lambda has no captures, so it converts to the plain function pointer that cairo's stream
    // writer takes. A bad_alloc is turned into a cairo status, so that no C++ exception unwinds
    // through the C library.
    const auto append = [](void* closure, const unsigned char* data,
                           unsigned int length) -> cairo_status_t {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        try {
            out->insert(out->end(), data, data + length);
        } catch (const std::bad_alloc&) {
            return CAIRO_STATUS_NO_MEMORY;
        }
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_flush(surface_);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface_, append, &bytes);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("The picture could not be encoded as PNG: ") +
                                 cairo_status_to_string(status));
    }
    return bytes;
}

std::string CCanvas::PngDataUri() const {
    return "data:image/png;base64," + Base64(Png());
}
