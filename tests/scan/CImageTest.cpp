/*
 * Checks CImage, a record whose fields (width, bytes per line, height, sample format, arrangement)
 * describe a byte buffer it holds. Tests build images with Create, CreateBitmap or
 * CreateForOverwrite and write through Line and PixelAddress. They then check that Stride,
 * BufferSize and dataSize follow the arrangement and the height. Resizing (SetHeight,
 * AddLinesForOverwrite, KeepLines), copying, moving and the bit-exact Compare are each checked to
 * keep line contents and the record's fields in step.
 */
#include "scan/CImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(ImageTest, CreateFillsTheRecordAndStrideFollowsTheArrangement) {
    CImage image;
    EXPECT_EQ(image.size, 68);
    EXPECT_EQ(image.arrangement, 1);
    EXPECT_EQ(image.data, nullptr);

    ASSERT_TRUE(image.Create(100, 40, 5, 8, 3, CImage::kLineSequential));
    // Three planes of 40 bytes per line: the buffer holds every line's last plane.
    EXPECT_EQ(image.dataSize, 600);
    EXPECT_EQ(image.BufferSize(), 600u);
    // Line-sequential stride is all planes of a line: 3 × 40 = 120 bytes, so five lines fill the
    // 600 bytes above.
    EXPECT_EQ(image.Stride(), 120);
    // One line down and three bytes in: 1 × 120 + 3 = 123.
    EXPECT_EQ(image.PixelAddress(3, 1), image.data + 123);
    EXPECT_EQ(image.Line(4) + 2 * image.bytesPerLine + 39, image.data + 599);
    image.arrangement = CImage::kPixelInterleaved;
    EXPECT_EQ(image.Stride(), 40);
    // An arrangement value the code does not know gives a stride of -1 instead of a size.
    image.arrangement = 2;
    EXPECT_EQ(image.Stride(), -1);
}

// Each 2480-pixel line is rounded up to a multiple of four bytes. One bit gives 310 bytes, padded
// to 312. Twenty-four bits become three 8-bit samples at 7440 bytes, and 8 bits give 2480; both
// are already multiples of four.
TEST(ImageTest, BitmapLinesArePaddedTo32Bits) {
    struct Case {
        int bits, bytesPerLine, bitsPerSample, samples;
    };
    for (const Case& c : {Case{1, 312, 1, 1}, Case{24, 7440, 8, 3}, Case{8, 2480, 8, 1}}) {
        CImage image;
        ASSERT_TRUE(image.CreateBitmap(2480, 2, c.bits));
        EXPECT_EQ(image.bytesPerLine, c.bytesPerLine) << c.bits;
        EXPECT_EQ(image.bitsPerSample, c.bitsPerSample) << c.bits;
        EXPECT_EQ(image.samplesPerPixel, c.samples) << c.bits;
        EXPECT_EQ(image.arrangement, CImage::kLineSequential);
    }
}

TEST(ImageTest, ColumnProfileOnlyForEightBitSingleSampleColumnsInside) {
    CImage gray;
    ASSERT_TRUE(gray.Create(20, 20, 3507, 8, 1, 1));
    // Each line's byte in column 7 is its line number modulo 256, so entry 300 holds 44.
    for (int y = 0; y < 3507; ++y) {
        *gray.PixelAddress(7, y) = static_cast<std::uint8_t>(y);
    }
    std::vector<std::uint8_t> profile;
    ASSERT_TRUE(gray.ColumnProfile(profile, 7));
    ASSERT_EQ(profile.size(), 3507u);
    EXPECT_EQ(profile[300], 300 % 256);
    // Columns 20 and -1 lie outside the 20-pixel width and are refused.
    EXPECT_FALSE(gray.ColumnProfile(profile, 20));
    EXPECT_FALSE(gray.ColumnProfile(profile, -1));

    CImage twelve;
    ASSERT_TRUE(twelve.Create(20, 30, 4, 12, 1, 1));
    EXPECT_FALSE(twelve.ColumnProfile(profile, 1));
    CImage colour;
    ASSERT_TRUE(colour.Create(20, 20, 4, 8, 3, 1));
    EXPECT_FALSE(colour.ColumnProfile(profile, 1));
    CImage twoSamples;
    ASSERT_TRUE(twoSamples.Create(20, 20, 4, 8, 2, 1));
    // The vector is preset to one element so the check below can show that a two-sample image
    // reports success yet leaves it untouched.
    profile.assign(1, 9);
    EXPECT_TRUE(twoSamples.ColumnProfile(profile, 1));
    EXPECT_EQ(profile.size(), 1u);
}

// A 1-bit image 10 pixels wide in 4-byte lines. Byte 1 of a line holds pixels 8 to 15 with the
// first pixel in the top bit, so only its top two bits (0xC0) are inside the width.
TEST(ImageTest, CopyCarriesDataResolutionsAndAttributeAndCompareLooksAtUsedBitsOnly) {
    CImage source;
    ASSERT_TRUE(source.Create(10, 4, 3, 1, 1, 1));  // 10 bits used of 32 per line
    source.SetResolution(300);
    source.SetAttribute(5);
    source.PixelAddress(0, 2)[1] = 0xC0;
    CImage copy(source);
    EXPECT_EQ(copy.yResolution, 300);
    EXPECT_EQ(copy.Attribute(), 5);
    EXPECT_TRUE(copy.Compare(source));

    copy.PixelAddress(0, 2)[1] = 0xC0 | 0x3F;  // bits past the width do not count
    // Byte 3 covers bits 24 to 31, all past the 10 used.
    copy.PixelAddress(0, 1)[3] = 0xFF;
    EXPECT_TRUE(copy.Compare(source));
    // 0x40 clears pixel 8's bit and keeps pixel 9's, a change inside the width, so Compare now
    // fails.
    copy.PixelAddress(0, 2)[1] = 0x40;
    EXPECT_FALSE(copy.Compare(source));
}

TEST(ImageTest, AColourCopyKeepsItsPlanesWhereTheOriginalHasThem) {
    CImage source;
    ASSERT_TRUE(source.Create(3, 4, 2, 8, 3, CImage::kLineSequential));
    for (int c = 0; c < 3; ++c) {
        source.Line(1)[c * source.bytesPerLine + 2] = static_cast<std::uint8_t>(10 + c);
    }
    const CImage copy(source);
    EXPECT_EQ(copy.bytesPerLine, 4);
    EXPECT_EQ(copy.Stride(), 12);
    EXPECT_EQ(copy.BufferSize(), source.BufferSize());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(copy.Line(1)[c * copy.bytesPerLine + 2], 10 + c) << "plane " << c;
    }
    EXPECT_TRUE(copy.Compare(source));
}

TEST(ImageTest, SetHeightKeepsTheFirstLines) {
    CImage image;
    ASSERT_TRUE(image.Create(4, 4, 2, 8, 1, 1));
    image.Line(1)[0] = 9;
    ASSERT_TRUE(image.SetHeight(5));
    EXPECT_EQ(image.dataSize, 20);
    EXPECT_EQ(image.Line(1)[0], 9);
    ASSERT_TRUE(image.SetHeight(1));
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.BufferSize(), 4u);
}

TEST(ImageTest, SetHeightClearsLinesItGrowsBackTo) {
    CImage image;
    ASSERT_TRUE(image.Create(4, 4, 3, 8, 1, 1));
    std::fill_n(image.data, image.BufferSize(), std::uint8_t{7});
    ASSERT_TRUE(image.SetHeight(1));
    ASSERT_TRUE(image.SetHeight(3));
    EXPECT_EQ(image.Line(0)[3], 7);
    EXPECT_EQ(image.Line(1)[0], 0) << "a line given up and grown again holds no old bytes";
    EXPECT_EQ(image.Line(2)[3], 0);
}

// A page grows strip by strip and is cut to the lines it keeps; the lines keep their bytes
// through every move of the buffer, and the record follows.
TEST(ImageTest, LinesAddedAndKeptCarryTheirBytesAndTheRecordFollows) {
    CImage page;
    // Height 0 allocates nothing; the stride is 3 planes × 2 bytes = 6.
    ASSERT_TRUE(page.CreateForOverwrite(6, 2, 0, 8, 3, CImage::kLineSequential));
    EXPECT_EQ(page.data, nullptr);
    const int stride = 6;
    int lines = 0;
    // Strips of 1, 0, 3, 40 and 7 lines total 51. The empty strip checks that adding nothing
    // leaves height and size as they were.
    for (int strip : {1, 0, 3, 40, 7}) {
        ASSERT_TRUE(page.AddLinesForOverwrite(strip));
        for (int y = lines; y < lines + strip; ++y) {
            std::fill_n(page.Line(y), stride, static_cast<std::uint8_t>(y));
        }
        lines += strip;
        EXPECT_EQ(page.height, lines);
        EXPECT_EQ(page.dataSize, lines * stride);
        EXPECT_EQ(page.BufferSize(), static_cast<std::size_t>(lines * stride));
    }
    for (int y = 0; y < lines; ++y) {
        ASSERT_EQ(page.Line(y)[0], y) << "line " << y;
        ASSERT_EQ(page.Line(y)[stride - 1], y) << "line " << y;
    }

    struct Case {
        int first, count;
        bool kept;
    };
    const Case cases[] = {{-1, 2, false},    {0, -1, false}, {50, 2, false}, {0, 52, false},
                          {0, 51 - 3, true}, {5, 40, true},  {3, 0, true}};
    int firstLine = 0;  // the value of line 0 as the page is cut
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        const int height = page.height;
        EXPECT_EQ(page.KeepLines(c.first, c.count), c.kept);
        if (!c.kept) {
            EXPECT_EQ(page.height, height) << "a refused cut changes nothing";
            continue;
        }
        // Offsets add up because each cut renumbers the kept lines from 0.
        firstLine += c.first;
        EXPECT_EQ(page.height, c.count);
        EXPECT_EQ(page.BufferSize(), static_cast<std::size_t>(c.count * stride));
        EXPECT_EQ(page.dataSize, c.count * stride);
        for (int y = 0; y < c.count; ++y) {
            ASSERT_EQ(page.Line(y)[0], firstLine + y);
            ASSERT_EQ(page.Line(y)[stride - 1], firstLine + y);
        }
    }
    EXPECT_TRUE(page.IsEmpty());
    EXPECT_EQ(page.data, nullptr);
    EXPECT_EQ(page.bytesPerLine, 2) << "an empty page keeps its format";
    // The emptied page still grows in its kept format: 2 lines × 6 bytes = 12.
    ASSERT_TRUE(page.AddLinesForOverwrite(2));
    EXPECT_EQ(page.BufferSize(), 12u);
}

TEST(ImageTest, MovedAndCopiedImagesOwnTheirBuffers) {
    CImage source;
    // Two lines of 3 bytes, 6 bytes in all, each set to 5 below.
    ASSERT_TRUE(source.CreateForOverwrite(3, 3, 2, 8, 1, CImage::kLineSequential));
    std::fill_n(source.data, 6, std::uint8_t{5});
    source.SetAttribute(1);
    CImage copy(source);
    CImage moved(std::move(source));
    EXPECT_EQ(source.data, nullptr);
    EXPECT_TRUE(source.IsEmpty());
    // The copy and the moved image must not share a buffer.
    ASSERT_NE(moved.data, copy.data);
    EXPECT_TRUE(moved.Compare(copy));
    EXPECT_EQ(copy.Attribute(), 1);
    copy = std::move(moved);
    EXPECT_EQ(copy.Line(1)[2], 5);
    // A record whose fields promise more than its buffer holds copies as zero beyond it.
    copy.height = 3;
    CImage longer;
    ASSERT_TRUE(longer.Copy(copy));
    EXPECT_EQ(longer.BufferSize(), 9u);
    EXPECT_EQ(longer.Line(1)[2], 5);
    EXPECT_EQ(longer.Line(2)[0], 0);
}
