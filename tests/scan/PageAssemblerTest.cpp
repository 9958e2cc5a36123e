/*
 * Checks that CPageAssembler joins strips of varying height into one page and keeps each line
 * whole, only its front half, or both halves as separate front and back images, optionally cut to
 * fewer pixels. Strips hold seeded random bytes, and every byte of the result is compared with the
 * byte the strips put at that line, plane and column.
 */
#include "scan/CPageAssembler.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// A strip of `lines` lines whose bytes are random: a byte copied to the wrong place shows.
CImage Strip(int bytesPerLine, int samples, int lines, unsigned seed) {
    CImage strip;
    // Width is always 20 pixels whatever bytesPerLine is, so the 21-byte case still reports 20
    // pixels when nothing is cut.
    EXPECT_TRUE(strip.Create(2 * 10, bytesPerLine, lines, 8, samples, CImage::kLineSequential));
    strip.SetResolution(600, 300);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < strip.BufferSize(); ++i) {
        strip.data[i] = static_cast<std::uint8_t>(random());
    }
    return strip;
}

// The byte of plane c, column x of line y that the page should hold: the lines of all strips
// in turn, each plane cut to [offset, offset + bytes).
std::uint8_t Expected(const std::vector<CImage>& strips, int y, int c, int x, int offset) {
    for (const CImage& strip : strips) {
        if (y < strip.height) {
            return strip.Line(y)[c * strip.bytesPerLine + offset + x];
        }
        y -= strip.height;
    }
    ADD_FAILURE() << "no such line";
    return 0;
}

}  // namespace

TEST(PageAssemblerTest, StripsGoIntoTheCutImagesLineByLineAndPlaneByPlane) {
    using Cut = CPageAssembler::Cut;
    struct Case {
        const char* name;
        Cut cut;
        int samples;
        int bytesPerLine;
        int keepPixels;  // 0: all
        int keptBytes;   // of each plane of each image
    };
    // keptBytes is keepPixels at a byte each, rounded up to even and capped at the line or half
    // line: 7 pixels give 8 bytes, 30 give 20, 12 on a side of 10 give 10. A 21-byte line halves
    // to 10 bytes a side, the back starting at byte 10. Width still reports keepPixels when it is
    // wider than the line.
    const Case cases[] = {
        {"gray whole", Cut::WholeLines, 1, 20, 0, 20},
        {"colour whole", Cut::WholeLines, 3, 20, 0, 20},
        {"gray front", Cut::FrontHalves, 1, 20, 0, 10},
        {"colour front", Cut::FrontHalves, 3, 20, 0, 10},
        {"gray sides", Cut::BothHalves, 1, 20, 0, 10},
        {"colour sides", Cut::BothHalves, 3, 20, 0, 10},
        {"odd line sides", Cut::BothHalves, 3, 21, 0, 10},
        // Columns cut off as the strips come, the lines padded to whole 16-bit words.
        {"gray whole cut", Cut::WholeLines, 1, 20, 7, 8},
        {"colour whole cut", Cut::WholeLines, 3, 20, 12, 12},
        {"colour front cut", Cut::FrontHalves, 3, 20, 5, 6},
        {"colour sides cut", Cut::BothHalves, 3, 20, 4, 4},
        {"wider than the line", Cut::WholeLines, 3, 20, 30, 20},
        {"wider than a side", Cut::BothHalves, 1, 20, 12, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CImage> strips;
        unsigned seed = 1;
        // The heights add up to 31 and put empty strips first and in the middle, where they must
        // neither add lines nor shift later ones.
        for (int lines : {0, 3, 1, 0, 25, 2}) {
            strips.push_back(Strip(c.bytesPerLine, c.samples, lines, seed++));
        }
        CPageAssembler page(c.cut, c.keepPixels);
        EXPECT_FALSE(page.Started());
        for (const CImage& strip : strips) {
            page.Add(strip);
            EXPECT_TRUE(page.Started());
        }
        page.Finish();
        ASSERT_EQ(page.Lines(), 31);

        const int half = c.bytesPerLine / 2;
        struct Side {
            const CImage* image;
            int offset;
            int bytes;
        };
        std::vector<Side> sides;
        sides.push_back({&page.Front(), 0, c.keptBytes});
        if (c.cut == Cut::BothHalves) {
            sides.push_back({&page.Back(), half, c.keptBytes});
        } else {
            EXPECT_TRUE(page.Back().IsEmpty());
        }
        for (const Side& side : sides) {
            const CImage& image = *side.image;
            EXPECT_EQ(image.width, c.keepPixels > 0 ? c.keepPixels : 20);
            EXPECT_EQ(image.bytesPerLine, side.bytes);
            EXPECT_EQ(image.samplesPerPixel, c.samples);
            EXPECT_EQ(image.xResolution, 600);
            EXPECT_EQ(image.yResolution, 300);
            EXPECT_EQ(image.height, 31);
            ASSERT_EQ(image.BufferSize(), static_cast<std::size_t>(31 * c.samples * side.bytes));
            for (int y = 0; y < 31; ++y) {
                for (int p = 0; p < c.samples; ++p) {
                    for (int x = 0; x < side.bytes; ++x) {
                        ASSERT_EQ(image.Line(y)[p * side.bytes + x],
                                  Expected(strips, y, p, x, side.offset))
                            << "line " << y << " plane " << p << " byte " << x;
                    }
                }
            }
        }
    }
}

TEST(PageAssemblerTest, APageOfOnlyEmptyStripsHasItsFormatButNoLines) {
    CPageAssembler page(CPageAssembler::Cut::BothHalves);
    page.Add(Strip(20, 3, 0, 1));
    page.Finish();
    // A strip with no lines already fixes the format: the back reports half of 20 bytes while the
    // front counts as empty.
    EXPECT_TRUE(page.Started());
    EXPECT_EQ(page.Lines(), 0);
    EXPECT_EQ(page.Back().bytesPerLine, 10);
    EXPECT_TRUE(page.Front().IsEmpty());
}

TEST(PageAssemblerTest, APageThatCannotGrowSaysSo) {
    // Lines this long would take the page past what one buffer may hold.
    CPageAssembler page;
    // This strip sets lines of 2^29 bytes without adding any, so the next strip's five lines need
    // room for five such lines; that growth must throw std::bad_alloc and leave the line count at
    // 0.
    page.Add(Strip(1 << 29, 1, 0, 1));
    EXPECT_THROW(page.Add(Strip(1, 1, 5, 2)), std::bad_alloc);
    EXPECT_EQ(page.Lines(), 0);
}
