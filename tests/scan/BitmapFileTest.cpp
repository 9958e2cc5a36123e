/*
 * Checks the two BMP writers: SaveImageAsBitmap, which writes a CImage, and SaveBufferAsBitmap,
 * which writes a raw buffer given its width, height, stride, dpi and depth. FieldsOf reads the
 * 14-byte file header and the 40-byte info header and checks their fixed fields, and the tests
 * then compare sizes, offsets, colour tables, row order and padding against values worked out from
 * the image. Failure cases must return false or -1, fill the error text and leave no new or
 * partial file behind. The last test asks Pillow and ImageMagick identify, when present, how they
 * read the written files.
 */
#include "scan/BitmapFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

using namespace ImageFileTestSupport;
using imagefiles::SaveBufferAsBitmap;
using imagefiles::SaveImageAsBitmap;

// Fields in the order they appear in the two headers.
struct BitmapFields {
    std::uint32_t fileSize, pixelOffset, width, height, bitsPerPixel, imageSize, xPpm, yPpm,
        coloursUsed, importantColours;
};

// The fixed fields are the "BM" signature, the zero reserved words at offset 6, the info header
// size 40 at 14, one plane at 26 and no compression at 30; the values returned are read from
// offsets 2 to 50 in field order.
BitmapFields FieldsOf(const std::vector<std::uint8_t>& b) {
    EXPECT_EQ(b.at(0), 'B');
    EXPECT_EQ(b.at(1), 'M');
    EXPECT_EQ(LE32(b, 6), 0u);  // both reserved words
    EXPECT_EQ(LE32(b, 14), 40u);
    EXPECT_EQ(LE16(b, 26), 1u);
    EXPECT_EQ(LE32(b, 30), 0u);
    return {LE32(b, 2),  LE32(b, 10), LE32(b, 18), LE32(b, 22), LE16(b, 28),
            LE32(b, 34), LE32(b, 38), LE32(b, 42), LE32(b, 46), LE32(b, 50)};
}

// A gray image whose line y holds y + x (mod 256), so row order and columns show.
CImage GrayImage(int width, int height, int bits = 8) {
    CImage image;
    EXPECT_TRUE(image.CreateBitmap(width, height, bits));
    for (int y = 0; y < height; ++y) {
        // Fills bytesPerLine bytes, not width, so padding bytes also get values, and the cast
        // wraps y + x modulo 256.
        for (int x = 0; x < image.bytesPerLine; ++x) {
            image.Line(y)[x] = static_cast<std::uint8_t>(y + x);
        }
    }
    return image;
}

// A 2480 × 3507 8-bit page needs no row padding, since 2480 is a multiple of 4. Pixels take 2480 ×
// 3507 = 8697360 bytes, and the data starts at 54 + 256 × 4 = 1078, so the file is 8698438 bytes
// long. This writer stores no resolution.
TEST(SaveImageAsBitmap, EightBitGrayPageHasTheDocumentedLayout) {
    TestPaths::ScopedTempDir dir;
    const auto path = dir.Path() / "PreViewFront.bmp";
    const CImage image = GrayImage(2480, 3507);
    ASSERT_TRUE(SaveImageAsBitmap(image, path));

    const auto bytes = ReadFile(path);
    const BitmapFields f = FieldsOf(bytes);
    EXPECT_EQ(f.fileSize, 8698438u);
    EXPECT_EQ(bytes.size(), 8698438u);
    EXPECT_EQ(f.pixelOffset, 1078u);
    EXPECT_EQ(f.width, 2480u);
    EXPECT_EQ(f.height, 3507u);
    EXPECT_EQ(f.bitsPerPixel, 8u);
    EXPECT_EQ(f.imageSize, 8697360u);
    EXPECT_EQ(f.xPpm, 0u);
    EXPECT_EQ(f.yPpm, 0u);
    EXPECT_EQ(f.coloursUsed, 256u);
    EXPECT_EQ(f.importantColours, 256u);
    // Gray table: entry i is i, i, i, 0.
    for (int i : {0, 1, 128, 255}) {
        // i × 0x010101 puts i into the blue, green and red bytes and leaves the fourth byte zero.
        EXPECT_EQ(LE32(bytes, 54 + 4 * i), std::uint32_t(i) * 0x010101u) << i;
    }
    // Bottom-up: the first stored row is the last line; rows are 2480 bytes.
    EXPECT_EQ(bytes[1078], static_cast<std::uint8_t>(3506));
    EXPECT_EQ(bytes[1078 + 5], static_cast<std::uint8_t>(3506 + 5));
    EXPECT_EQ(bytes[1078 + 2480], static_cast<std::uint8_t>(3505));
    EXPECT_EQ(bytes.back(), static_cast<std::uint8_t>(2479));
}

// At width 2480, 1 bit needs 310 bytes, padded to 312; 4 bits need 1240 and 24 bits need 7440,
// both already multiples of 4. The 1- and 4-bit files carry 2 and 16 table entries, while 24 bits
// carry none. Attribute 1 swaps the two 1-bit entries, and the 4-bit table steps gray by 0x11.
TEST(SaveImageAsBitmap, ColourTablesFollowTheDepth) {
    struct Case {
        int bits;
        std::int32_t attribute;
        std::uint32_t rowBytes, tableEntries;
        std::vector<std::uint32_t> firstEntries;  // as little-endian words: 0RGB
    };
    const Case cases[] = {
        {1, 0, 312, 2, {0x000000, 0xFFFFFF}},
        {1, 1, 312, 2, {0xFFFFFF, 0x000000}},
        {4, 0, 1240, 16, {0x000000, 0x111111, 0x222222}},
        {24, 0, 7440, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, attribute " + std::to_string(c.attribute));
        TestPaths::ScopedTempDir dir;
        CImage image;
        ASSERT_TRUE(image.CreateBitmap(2480, 3, c.bits));
        image.SetAttribute(c.attribute);
        ASSERT_TRUE(SaveImageAsBitmap(image, dir.Path() / "a.bmp"));
        const auto bytes = ReadFile(dir.Path() / "a.bmp");
        const BitmapFields f = FieldsOf(bytes);
        const std::uint32_t table = 4 * c.tableEntries;
        EXPECT_EQ(f.bitsPerPixel, std::uint32_t(c.bits));
        EXPECT_EQ(f.pixelOffset, 54 + table);
        EXPECT_EQ(f.imageSize, 3 * c.rowBytes);
        EXPECT_EQ(f.fileSize, 54 + table + 3 * c.rowBytes);
        EXPECT_EQ(bytes.size(), f.fileSize);
        EXPECT_EQ(f.coloursUsed, c.tableEntries);
        for (std::size_t i = 0; i < c.firstEntries.size(); ++i) {
            EXPECT_EQ(LE32(bytes, 54 + 4 * i), c.firstEntries[i]) << "entry " << i;
        }
    }
}

TEST(SaveImageAsBitmap, ColourImagesAreStoredBlueGreenRed) {
    // Two pixels, red = 10 + x, green = 20 + x, blue = 30 + x, in each layout of a line.
    struct Case {
        std::string name;
        int arrangement;
        int bytesPerLine;
        // For line-sequential data, each line holds three 2-byte planes, red, green and blue, so
        // line y starts 6 bytes after line y - 1.
        bool planesByStride;  // lines a stride (three planes) apart, as Create lays them
    };
    const Case cases[] = {
        {"pixel-interleaved", CImage::kPixelInterleaved, 6, false},
        {"planes of bytes per line", CImage::kLineSequential, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage image;
        ASSERT_TRUE(image.Create(2, c.bytesPerLine, 2, 8, 3, c.arrangement));
        if (c.planesByStride) {
            ASSERT_TRUE(image.SetHeight(2));
        }
        const std::size_t lineDistance = c.planesByStride ? 6 : std::size_t(c.bytesPerLine);
        // The plane size is only used in the line-sequential case, where it is 6 / 3 = 2 bytes.
        const std::size_t plane = lineDistance / 3;
        for (int y = 0; y < 2; ++y) {
            std::uint8_t* line = image.data + y * lineDistance;
            for (int x = 0; x < 2; ++x) {
                for (int colour = 0; colour < 3; ++colour) {
                    const std::size_t at = c.arrangement == CImage::kPixelInterleaved
                                               ? 3 * x + colour
                                               : colour * plane + x;
                    line[at] = static_cast<std::uint8_t>(10 * (colour + 1) + x + 100 * y);
                }
            }
        }
        TestPaths::ScopedTempDir dir;
        ASSERT_TRUE(SaveImageAsBitmap(image, dir.Path() / "c.bmp"));
        const auto bytes = ReadFile(dir.Path() / "c.bmp");
        ASSERT_EQ(bytes.size(), 54u + 16u);
        // Each line is 6 bytes padded to 8, so two lines give the 16 bytes after the 54-byte
        // header.
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 54, bytes.end()),
                  (std::vector<std::uint8_t>{130, 120, 110, 131, 121, 111, 0, 0,  // last line
                                             30, 20, 10, 31, 21, 11, 0, 0}));
    }
}

// A CImage with no pixels must fail with an error text and create no file.
TEST(SaveImageAsBitmap, AnImageWithoutPixelsIsAFailureAndWritesNothing) {
    TestPaths::ScopedTempDir dir;
    std::string error;
    EXPECT_FALSE(SaveImageAsBitmap(CImage(), dir.Path() / "empty.bmp", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileCount(dir.Path()), 0u);
}

// Rows are padded to 4 bytes: 8-bit width 10 gives 12; 1-bit width 2480 gives 310, padded to 312;
// width 9 gives 2, padded to 4; 24-bit width 10 gives 30, padded to 32. The table takes 1024 bytes
// at 8 bits and 8 bytes at 1 bit. Unlike the image writer, this writer leaves the image size and
// important-colour count at 0 and stores 300 dpi as 11811 pixels per metre.
TEST(SaveBufferAsBitmap, LayoutPerDepth) {
    struct Case {
        int bits, width;
        std::uint32_t rowBytes, pixelOffset, coloursUsed;
    };
    const Case cases[] = {
        {8, 10, 12, 1078, 256}, {8, 12, 12, 1078, 256}, {1, 2480, 312, 62, 2},
        {1, 9, 4, 62, 2},       {24, 10, 32, 54, 0},    {24, 1, 4, 54, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, width " + std::to_string(c.width));
        const int height = 3;
        // The buffer is packed with no padding, so its stride is the line length rounded up to
        // whole bytes.
        const int stride = (c.width * c.bits + 7) / 8;
        const std::vector<std::uint8_t> buffer(std::size_t(stride) * height, 0x5A);
        TestPaths::ScopedTempDir dir;
        ASSERT_EQ(SaveBufferAsBitmap(dir.Path() / "b.bmp", buffer.data(), c.width, height, stride,
                                     300, c.bits),
                  0);
        const auto bytes = ReadFile(dir.Path() / "b.bmp");
        const BitmapFields f = FieldsOf(bytes);
        EXPECT_EQ(f.fileSize, height * c.rowBytes + c.pixelOffset);
        EXPECT_EQ(bytes.size(), f.fileSize);
        EXPECT_EQ(f.pixelOffset, c.pixelOffset);
        EXPECT_EQ(f.imageSize, 0u);
        EXPECT_EQ(f.coloursUsed, c.coloursUsed);
        EXPECT_EQ(f.importantColours, 0u);
        EXPECT_EQ(f.xPpm, 11811u);
        EXPECT_EQ(f.yPpm, 11811u);
    }
}

TEST(SaveBufferAsBitmap, ResolutionIsInPixelsPerMetre) {
    // Pixels per metre are about dpi / 0.0254: 300 gives 11811.02, 600 gives 23622.04 and 200
    // gives 7874.01, stored as whole numbers; 0 dpi stays 0.
    for (auto [dpi, ppm] : {std::pair{300u, 11811u}, {600u, 23622u}, {0u, 0u}, {200u, 7874u}}) {
        TestPaths::ScopedTempDir dir;
        const std::uint8_t pixel = 7;
        ASSERT_EQ(SaveBufferAsBitmap(dir.Path() / "r.bmp", &pixel, 1, 1, 1, int(dpi), 8), 0);
        const auto bytes = ReadFile(dir.Path() / "r.bmp");
        EXPECT_EQ(LE32(bytes, 38), ppm) << dpi;
        EXPECT_EQ(LE32(bytes, 42), ppm) << dpi;
    }
}

TEST(SaveBufferAsBitmap, RowsGoBottomUpAndOneBitRowsAreInverted) {
    // 1 bit, 12 pixels wide, stride 3 (a spare byte per line that must not be written).
    const std::vector<std::uint8_t> buffer{0xF0, 0x10, 0xEE, 0x0F, 0x20, 0xEE};
    TestPaths::ScopedTempDir dir;
    ASSERT_EQ(SaveBufferAsBitmap(dir.Path() / "m.bmp", buffer.data(), 12, 2, 3, 300, 1), 0);
    const auto bytes = ReadFile(dir.Path() / "m.bmp");
    ASSERT_EQ(bytes.size(), 62u + 8u);
    EXPECT_EQ(LE32(bytes, 54), 0x000000u);  // black first: a set bit shows black
    EXPECT_EQ(LE32(bytes, 58), 0xFFFFFFu);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 62, bytes.begin() + 64),
              (std::vector<std::uint8_t>{0xF0, 0xDF}));  // last line first, inverted
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 66, bytes.begin() + 68),
              (std::vector<std::uint8_t>{0x0F, 0xEF}));
}

TEST(SaveBufferAsBitmap, ReadsNoFurtherThanTheLastLine) {
    // 10 pixels, stride 10: the padded row is longer than the line. The buffer sits at the
    // end of its allocation, so reading past it would be caught by the address sanitizer.
    std::vector<std::uint8_t> buffer(20);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::uint8_t>(i + 1);
    }
    TestPaths::ScopedTempDir dir;
    ASSERT_EQ(SaveBufferAsBitmap(dir.Path() / "p.bmp", buffer.data(), 10, 2, 10, 300, 8), 0);
    const auto bytes = ReadFile(dir.Path() / "p.bmp");
    ASSERT_EQ(bytes.size(), 1078u + 24u);
    EXPECT_EQ(bytes[1078], 11);  // last line first
    EXPECT_EQ(bytes[1078 + 9], 20);
    EXPECT_EQ(bytes[1078 + 12], 1);
}

TEST(SaveBufferAsBitmap, RefusesWhatItCannotWriteAndLeavesNoFile) {
    const std::vector<std::uint8_t> buffer(64, 1);
    struct Case {
        std::string name;
        const std::uint8_t* data;
        int width, height, stride, bits;
    };
    // Rejected cases are the unsupported 4- and 16-bit depths, a null buffer, a zero width, a
    // negative height, and a stride of 3 for a 24-bit line that needs 12 bytes.
    const Case cases[] = {
        {"4 bits", buffer.data(), 4, 4, 4, 4},
        {"16 bits", buffer.data(), 4, 4, 8, 16},
        {"no buffer", nullptr, 4, 4, 4, 8},
        {"zero width", buffer.data(), 0, 4, 4, 8},
        {"negative height", buffer.data(), 4, -1, 4, 8},
        {"stride shorter than a line", buffer.data(), 4, 4, 3, 24},
    };
    for (const Case& c : cases) {
        TestPaths::ScopedTempDir dir;
        std::string error;
        EXPECT_EQ(SaveBufferAsBitmap(dir.Path() / "x.bmp", c.data, c.width, c.height, c.stride, 300,
                                     c.bits, &error),
                  -1)
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(FileCount(dir.Path()), 0u) << c.name;
    }
}

TEST(BitmapFiles, AFailedWriteKeepsTheOldFileAndLeavesNoPartialOne) {
    TestPaths::ScopedTempDir dir;
    const auto path = dir.Path() / "PreViewFront.bmp";
    const std::uint8_t old = 1;
    ASSERT_EQ(SaveBufferAsBitmap(path, &old, 1, 1, 1, 300, 8), 0);
    const auto before = ReadFile(path);

    // Let the file system refuse everything past 64 KiB, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string bufferError;
    std::string imageError;
    const std::vector<std::uint8_t> big(1000 * 1000, 0x80);
    // A 1000 × 1000 8-bit image is about 1 MB, well past the limit, so both writers must fail
    // partway through.
    const int bufferResult =
        SaveBufferAsBitmap(path, big.data(), 1000, 1000, 1000, 300, 8, &bufferError);
    const bool imageResult = SaveImageAsBitmap(GrayImage(1000, 1000), path, &imageError);
    // The limit and handler are restored before any check, so no other code in the process runs
    // under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(bufferResult, -1);
    EXPECT_FALSE(imageResult);
    EXPECT_NE(bufferError.find("PreViewFront.bmp"), std::string::npos) << bufferError;
    EXPECT_NE(imageError.find("cannot write"), std::string::npos) << imageError;
    // The one-pixel file written first must be unchanged, and it must be the only file in the
    // folder, with no partial file left next to it.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FileCount(dir.Path()), 1u);
}

// Writing into a folder that does not exist must fail, and the error text must give the file name
// and say it cannot be created.
TEST(BitmapFiles, AMissingFolderIsAClearFailure) {
    TestPaths::ScopedTempDir dir;
    const std::uint8_t pixel = 0;
    std::string error;
    EXPECT_EQ(SaveBufferAsBitmap(dir.Path() / "no" / "such.bmp", &pixel, 1, 1, 1, 300, 8, &error),
              -1);
    EXPECT_NE(error.find("such.bmp"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// What Pillow reads: "width height mode xdpi ydpi" (dpi rounded) and a pixel.
std::string PillowView(const std::filesystem::path& path, int x, int y) {
    // Prints the size, the mode, the dpi rounded to whole numbers and the pixel at (x, y); a file
    // without a resolution prints 0 0 for the dpi.
    const auto result = ExternalTool::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.load()\n"
        "dpi = im.info.get('dpi', (0, 0))\n"
        "print(im.size[0], im.size[1], im.mode, round(dpi[0]), round(dpi[1]),\n"
        "      im.getpixel((int(sys.argv[2]), int(sys.argv[3]))))\n",
        {path.string(), std::to_string(x), std::to_string(y)});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

// Skipped unless both python3 and identify are available; the Pillow import happens inside
// PillowView.
TEST(BitmapFiles, RealReadersAgreeOnSizeDepthAndResolution) {
    if (!ExternalTool::Available("/usr/bin/python3") || !ExternalTool::Available("identify")) {
        GTEST_SKIP() << "Pillow for /usr/bin/python3 or ImageMagick identify is missing";
    }
    TestPaths::ScopedTempDir dir;
    std::vector<std::uint8_t> gray(37 * 5);
    for (std::size_t i = 0; i < gray.size(); ++i) {
        gray[i] = static_cast<std::uint8_t>(i);
    }
    ASSERT_EQ(SaveBufferAsBitmap(dir.Path() / "g8.bmp", gray.data(), 37, 5, 37, 300, 8), 0);
    std::vector<std::uint8_t> bgr(3 * 7 * 2, 0);
    bgr[3 * 7 + 0] = 1;  // line 1, pixel 0: blue 1, green 2, red 3
    bgr[3 * 7 + 1] = 2;
    bgr[3 * 7 + 2] = 3;
    ASSERT_EQ(SaveBufferAsBitmap(dir.Path() / "c24.bmp", bgr.data(), 7, 2, 21, 600, 24), 0);
    const std::vector<std::uint8_t> bits{0x80, 0x00, 0x00, 0x00};  // 9 wide, 2 lines
    ASSERT_EQ(SaveBufferAsBitmap(dir.Path() / "m1.bmp", bits.data(), 9, 2, 2, 200, 1), 0);
    ASSERT_TRUE(SaveImageAsBitmap(GrayImage(2480, 3507), dir.Path() / "page.bmp"));

    // The pixel at (3, 1) is byte 37 + 3 = 40, since each line is 37 bytes.
    EXPECT_EQ(PillowView(dir.Path() / "g8.bmp", 3, 1), "37 5 L 300 300 40\n");
    EXPECT_EQ(PillowView(dir.Path() / "c24.bmp", 0, 1), "7 2 RGB 600 600 (3, 2, 1)\n");
    EXPECT_EQ(PillowView(dir.Path() / "m1.bmp", 0, 0), "9 2 1 200 200 0\n");  // set bit: black
    // GrayImage puts y + x at (5, 3506), which is 3511 modulo 256 = 183; the image writer stores
    // no resolution, so Pillow reports 0 dpi.
    EXPECT_EQ(PillowView(dir.Path() / "page.bmp", 5, 3506), "2480 3507 L 0 0 183\n");

    const auto identify = ExternalTool::Run(
        "identify", {"-format", "%w %h %z\n", (dir.Path() / "g8.bmp").string(),
                     (dir.Path() / "c24.bmp").string(), (dir.Path() / "m1.bmp").string(),
                     (dir.Path() / "page.bmp").string()});
    EXPECT_EQ(identify.exitCode, 0) << identify.output;
    // The %z format gives the depth per channel, so the 24-bit file shows 8 and the 1-bit file
    // shows 1.
    EXPECT_EQ(identify.output, "37 5 8\n7 2 8\n9 2 1\n2480 3507 8\n");
}

}  // namespace
