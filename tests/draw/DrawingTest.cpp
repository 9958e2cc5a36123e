#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "draw/Base64.h"
#include "draw/CBarChart.h"
#include "draw/CCanvas.h"
#include "draw/CLinePlot.h"
#include "draw/CRegistrationPicture.h"
#include "scan/CImage.h"

namespace {

// Each pixel is 4 bytes and rows are Stride() bytes apart. memcpy reads the word without relying
// on its alignment.
std::uint32_t PixelAt(const CCanvas& canvas, int x, int y) {
    std::uint32_t pixel;
    std::memcpy(&pixel, canvas.Pixels() + static_cast<std::ptrdiff_t>(y) * canvas.Stride() + 4 * x,
                sizeof pixel);
    return pixel;
}

// Pixels compare as opaque words with red in the third byte; gray 30 reads as 0xFF1E1E1E.
constexpr std::uint32_t kRed = 0xFFFF0000u;

// The cases cover inputs of 0, 1, 2, 3 and 4 bytes, so the padding after a remainder of one and of
// two is checked. The last input holds bytes above 0x7F and an embedded zero, kept by giving the
// length 3.
TEST(Base64, EncodesEveryRemainderLength) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(Base64({data, c.bytes.size()}), c.text) << c.text;
    }
}

// A new canvas is white everywhere, as the far corner (6, 2) shows.
TEST(Canvas, StartsWhiteAndEncodesAPng) {
    CCanvas canvas(7, 3);
    EXPECT_EQ(PixelAt(canvas, 6, 2), 0xFFFFFFFFu);
    const std::vector<std::uint8_t> png = canvas.Png();
    ASSERT_GT(png.size(), 8u);
    // Every PNG begins with this fixed 8-byte signature.
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // iVBORw0KGgo is the Base64 of that signature, so the URI must carry the PNG directly after
    // its prefix.
    EXPECT_EQ(canvas.PngDataUri().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
}

TEST(Canvas, RefusesASizeItCannotDraw) {
    // The cases are a zero width, a negative height, and 40000 x 40000, which at 4 bytes a pixel
    // would need 6.4e9 bytes.
    for (const auto& [w, h] : {std::pair{0, 10}, {10, -1}, {40000, 40000}}) {
        EXPECT_THROW(CCanvas(w, h), std::runtime_error) << w << " x " << h;
    }
}

class RegistrationPictureTest : public ::testing::Test {
protected:
    // A gray sheet: dark backing above line 40, white paper from it.
    void SetUp() override {
        ASSERT_TRUE(sheet_.Create(300, 300, 200, 8, 1, CImage::kLineSequential));
        for (int y = 0; y < sheet_.height; ++y) {
            std::memset(sheet_.Line(y), y < 40 ? 30 : 230, 300);
        }
    }
    CImage sheet_;
};

// The edge the values came from is one red row on the edge's own line, across the width;
// the sheet's own pixels stay gray elsewhere.
TEST_F(RegistrationPictureTest, DrawsTheEdgeOnItsOwnLine) {
    CRegistrationPicture::Marks marks;
    marks.columns = {50, 250};
    marks.columnEdges = {40, 41};
    marks.edges = {40};
    marks.caption = {"Top edge: line 40"};
    const CCanvas picture = CRegistrationPicture::Draw(sheet_, marks);
    ASSERT_EQ(picture.Width(), 300);
    ASSERT_EQ(picture.Height(), 200);
    std::vector<int> red;
    for (int y = 0; y < picture.Height(); ++y) {
        // Column 150 is between the searched columns 50 and 250, so a red pixel there can only
        // come from the edge row.
        if (PixelAt(picture, 150, y) == kRed) {
            red.push_back(y);
        }
    }
    EXPECT_EQ(red, std::vector<int>{40});
    // The edge row spans the whole width, from column 0 to column 299.
    EXPECT_EQ(PixelAt(picture, 0, 40), kRed);
    EXPECT_EQ(PixelAt(picture, 299, 40), kRed);
    EXPECT_EQ(PixelAt(picture, 150, 10), 0xFF1E1E1Eu);   // gray 30
    EXPECT_EQ(PixelAt(picture, 150, 100), 0xFFE6E6E6u);  // gray 230
    // The searched column is marked in blue somewhere along its length.
    bool blue = false;
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint32_t p = PixelAt(picture, 50, y);
        // Blue means a high low byte and a low red byte.
        blue = blue || ((p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40);
    }
    EXPECT_TRUE(blue);
}

TEST_F(RegistrationPictureTest, RefusesAnythingButAnEightBitGrayScan) {
    CImage colour;
    ASSERT_TRUE(colour.Create(10, 10, 10, 8, 3, CImage::kLineSequential));
    // A 3-channel image and an empty image are both rejected with runtime_error.
    EXPECT_THROW(CRegistrationPicture::Draw(colour, {}), std::runtime_error);
    EXPECT_THROW(CRegistrationPicture::Draw(CImage(), {}), std::runtime_error);
}

// The plots draw whatever they are given without failing: no series, empty series, a flat
// series, values that are not numbers.
TEST(Charts, DrawEdgeCasesWithoutFailing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases are no series, a series with no values, 500 equal values at the target and a
    // series containing NaN next to one with a single point.
    const std::vector<std::vector<CLinePlot::Series>> plots = {
        {},
        {{"empty", {}, {}, false}},
        {{"flat", std::vector<double>(500, 3000.0), {1, 0, 0}, false}},
        {{"gaps", {1, nan, 3, 4}, {0, 0, 1}, true}, {"one", {2}, {0, 1, 0}, false}},
    };
    for (const auto& series : plots) {
        CLinePlot::Options options;
        options.title = "levels";
        options.target = 3000;
        const CCanvas plot = CLinePlot::Draw(options, series);
        EXPECT_EQ(plot.Width(), options.width);
        EXPECT_FALSE(plot.Png().empty());
    }
    const CCanvas none = CBarChart::Draw("bars", {});
    EXPECT_GT(none.Height(), 0);
    // The bars are a value above its scale, a scale of zero and a NaN value; a chart with bars
    // must be taller than an empty one.
    const CCanvas bars = CBarChart::Draw("bars", {{"over", 9000, 8191, "too much", {1, 0, 0}},
                                                  {"no scale", 5, 0, "", {0, 1, 0}},
                                                  {"nan", nan, 10, "", {0, 0, 1}}});
    EXPECT_GT(bars.Height(), none.Height());
}

}  // namespace
