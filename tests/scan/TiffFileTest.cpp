/*
 * Checks SaveBufferAsTiff, which writes a buffer of 16-bit samples as an uncompressed
 * little-endian TIFF with a single strip after a fixed 256-byte header. The tests read the file
 * back byte by byte through ImageFileTestSupport and compare the directory entries, the resolution
 * rationals, the sample conversion per file type and the refusal of input it cannot write. Where
 * tiffinfo, ImageMagick identify and Python with Pillow are installed, those readers confirm size,
 * depth and resolution.
 */
#include "scan/TiffFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"

namespace {

using namespace ImageFileTestSupport;
using imagefiles::SaveBufferAsTiff;

// One 12-byte TIFF directory entry: tag, field type, value count, and the value or its offset.
struct Entry {
    std::uint32_t tag, type, count, value;
};

// The 12 directory entries; a SHORT value is read from the first two value bytes.
std::vector<Entry> EntriesOf(const std::vector<std::uint8_t>& b) {
    std::vector<Entry> entries;
    // The entry count sits at byte 8, so entries start at 10 and the twelve of them end at 154,
    // where the next-directory offset follows.
    for (std::size_t at = 10; at < 10 + 12 * 12; at += 12) {
        const std::uint32_t type = LE16(b, at + 2);
        const std::uint32_t count = LE32(b, at + 4);
        // Type 3 is SHORT in TIFF: a single SHORT lives in the first two bytes of the value field,
        // and everything else is read as a 32-bit value or offset.
        const std::uint32_t value = type == 3 && count == 1 ? LE16(b, at + 8) : LE32(b, at + 8);
        entries.push_back({LE16(b, at), type, count, value});
    }
    return entries;
}

TEST(SaveBufferAsTiff, HeaderPerFileType) {
    struct Case {
        int fileType;
        std::uint32_t samples, bitsEntryCount, bitsEntryValue, photometric, rowBytes;
        std::vector<std::uint32_t> bitsAt224;
    };
    // rowBytes is 5 pixels × samples × bytes per sample: 5, 10, 15 and 30. Grey keeps its one bits
    // value inline, while colour stores three counts at byte 224 and points there.
    const Case cases[] = {
        {8, 1, 1, 8, 1, 5, {0, 0, 0}},
        {16, 1, 1, 16, 1, 10, {0, 0, 0}},
        {24, 3, 3, 224, 2, 15, {8, 8, 8}},
        {48, 3, 3, 224, 2, 30, {16, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.fileType));
        const int width = 5;
        const int height = 3;
        const std::vector<std::uint16_t> samples(std::size_t(width) * height * c.samples, 0x0ABC);
        TestPaths::ScopedTempDir dir;
        ASSERT_EQ(SaveBufferAsTiff(dir.Path() / "t.tif", samples.data(), width, height,
                                   width * int(c.samples), 0x10258, c.fileType),
                  0);
        const auto b = ReadFile(dir.Path() / "t.tif");
        // Pixel data follows the 256-byte header, so the file is exactly 256 plus three rows.
        ASSERT_EQ(b.size(), 256u + height * c.rowBytes);
        EXPECT_EQ(b[0], 'I');
        EXPECT_EQ(b[1], 'I');
        EXPECT_EQ(LE16(b, 2), 42u);
        EXPECT_EQ(LE32(b, 4), 8u);
        EXPECT_EQ(LE16(b, 8), 12u);
        const std::vector<Entry> entries = EntriesOf(b);
        // In TIFF terms: NewSubfileType, width, length, BitsPerSample, Compression 1 (none),
        // Photometric 1 (black is zero) or 2 (RGB), StripOffsets, SamplesPerPixel,
        // StripByteCounts, X and Y resolution as RATIONALs (type 5) at 160 and 168, and
        // ResolutionUnit 2 (inch).
        const std::vector<std::vector<std::uint32_t>> expected{
            {254, 4, 1, 0},
            {256, 4, 1, 5},
            {257, 4, 1, 3},
            {258, 3, c.bitsEntryCount, c.bitsEntryValue},
            {259, 3, 1, 1},
            {262, 3, 1, c.photometric},
            {273, 4, 1, 256},
            {277, 3, 1, c.samples},
            {279, 4, 1, height * c.rowBytes},
            {282, 5, 1, 160},
            {283, 5, 1, 168},
            {296, 3, 1, 2},
        };
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Entry& e = entries[i];
            EXPECT_EQ((std::vector<std::uint32_t>{e.tag, e.type, e.count, e.value}), expected[i])
                << "entry " << i;
        }
        // A zero next-directory offset makes this the only directory.
        EXPECT_EQ(LE32(b, 154), 0u);
        // Only the low 16 bits of the resolution go into the numerators.
        EXPECT_EQ(
            (std::vector<std::uint32_t>{LE32(b, 160), LE32(b, 164), LE32(b, 168), LE32(b, 172)}),
            (std::vector<std::uint32_t>{0x0258, 1, 0x0258, 1}));
        EXPECT_EQ((std::vector<std::uint32_t>{LE16(b, 224), LE16(b, 226), LE16(b, 228)}),
                  c.bitsAt224);
        // Padding between the directory, the rationals, the bits array and the pixel data must be
        // zero.
        for (std::size_t at : {158u, 159u, 176u, 200u, 223u, 230u, 255u}) {
            EXPECT_EQ(b[at], 0) << "byte " << at;
        }
    }
}

TEST(SaveBufferAsTiff, SamplesKeepTheirUpperBitsOrAreCopied) {
    // One line of four samples and a stride of six: the two spare samples are never written.
    const std::vector<std::uint16_t> samples{0x0FFF, 0x0FF0, 0x000F, 0x1234, 0xEEEE, 0xEEEE,
                                             0x0010, 0x0800, 0x0000, 0xFFFF, 0xEEEE, 0xEEEE};
    struct Case {
        int fileType, width;
        std::vector<std::uint8_t> pixels;
    };
    // 8-bit output keeps bits 4 to 11 of each sample, so 0x1234 >> 4 = 0x123 gives 0x23, 0x0010
    // gives 0x01 and 0xFFFF gives 0xFF; 16-bit output copies each sample low byte first, and the
    // 24-bit case is one three-sample pixel per line.
    const Case cases[] = {
        {8, 4, {0xFF, 0xFF, 0x00, 0x23, 0x01, 0x80, 0x00, 0xFF}},
        {16, 2, {0xFF, 0x0F, 0xF0, 0x0F, 0x10, 0x00, 0x00, 0x08}},
        {24, 1, {0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.fileType));
        TestPaths::ScopedTempDir dir;
        ASSERT_EQ(
            SaveBufferAsTiff(dir.Path() / "s.tif", samples.data(), c.width, 2, 6, 300, c.fileType),
            0);
        const auto b = ReadFile(dir.Path() / "s.tif");
        // The 0xEEEE samples past each line's width must not appear in the pixel bytes after the
        // header.
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 256, b.end()), c.pixels);
    }
}

TEST(SaveBufferAsTiff, RefusesWhatItCannotWriteAndLeavesNoFile) {
    const std::vector<std::uint16_t> samples(64, 1);
    struct Case {
        std::string name;
        const std::uint16_t* data;
        int width, height, stride, fileType;
    };
    // Types 12 and 32 are not written, and neither is a null buffer, a zero height or a colour
    // stride under width × 3 samples.
    const Case cases[] = {
        {"type 12", samples.data(), 4, 4, 4, 12},
        {"type 32", samples.data(), 4, 4, 4, 32},
        {"no buffer", nullptr, 4, 4, 4, 8},
        {"zero height", samples.data(), 4, 0, 4, 16},
        {"stride shorter than a colour line", samples.data(), 4, 4, 4, 24},
    };
    for (const Case& c : cases) {
        TestPaths::ScopedTempDir dir;
        std::string error;
        EXPECT_EQ(SaveBufferAsTiff(dir.Path() / "x.tif", c.data, c.width, c.height, c.stride, 300,
                                   c.fileType, &error),
                  -1)
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // A refused save must not leave even a partial file behind.
        EXPECT_EQ(FileCount(dir.Path()), 0u) << c.name;
    }
    TestPaths::ScopedTempDir dir;
    std::string error;
    // A missing parent folder makes the save fail, and the error must name the file.
    EXPECT_EQ(
        SaveBufferAsTiff(dir.Path() / "none" / "nama.tif", samples.data(), 4, 4, 4, 300, 8, &error),
        -1);
    EXPECT_NE(error.find("nama.tif"), std::string::npos) << error;
}

TEST(SaveBufferAsTiff, RealReadersAgreeOnSizeDepthAndResolution) {
    if (!ExternalTool::Available("tiffinfo") || !ExternalTool::Available("identify") ||
        !ExternalTool::Available("/usr/bin/python3")) {
        GTEST_SKIP() << "tiffinfo, ImageMagick identify or /usr/bin/python3 is missing";
    }
    struct Case {
        int fileType, dpi;
        std::string tiffinfoBits, tiffinfoSamples, pillow, identify;
    };
    const Case cases[] = {
        {8, 300, "Bits/Sample: 8", "Samples/Pixel: 1", "7 3 L 300 (68, 300)", "7 3 8 300"},
        {16, 600, "Bits/Sample: 16", "Samples/Pixel: 1", "7 3 I;16 600 (1100, 600)", "7 3 16 600"},
        {24, 200, "Bits/Sample: 8", "Samples/Pixel: 3", "7 3 RGB 200 (68, 200)", "7 3 8 200"},
        {48, 400, "Bits/Sample: 16", "Samples/Pixel: 3", "7 3 RGB 400 (4, 400)", "7 3 16 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.fileType));
        const int samplesPerPixel = c.fileType == 24 || c.fileType == 48 ? 3 : 1;
        std::vector<std::uint16_t> samples(7 * 3 * std::size_t(samplesPerPixel), 0);
        // 8-bit types store this sample as 1100 >> 4 = 68, and 16-bit grey keeps 1100.
        samples[std::size_t(7 * samplesPerPixel)] = 0x044C;  // line 1, first sample: 1100
        TestPaths::ScopedTempDir dir;
        const auto path = (dir.Path() / "nama.tif").string();
        ASSERT_EQ(
            SaveBufferAsTiff(path, samples.data(), 7, 3, 7 * samplesPerPixel, c.dpi, c.fileType),
            0);

        const auto info = ExternalTool::Run("tiffinfo", {path});
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find("Image Width: 7 Image Length: 3"), std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find(c.tiffinfoBits), std::string::npos) << info.output;
        EXPECT_NE(info.output.find(c.tiffinfoSamples), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Resolution: " + std::to_string(c.dpi) + ", " +
                                   std::to_string(c.dpi) + " pixels/inch"),
                  std::string::npos)
            << info.output;

        // Pillow: size, mode, dpi, and the first sample of line 1 with the vertical dpi.
        // It shows 16-bit RGB as 8-bit RGB (1100 >> 8 = 4).
        const auto pillow = ExternalTool::RunPython(
            "import sys\n"
            "from PIL import Image\n"
            "im = Image.open(sys.argv[1]); im.load()\n"
            "px = im.getpixel((0, 1))\n"
            "px = px if isinstance(px, int) else px[0]\n"
            "print(im.size[0], im.size[1], im.mode, round(im.info['dpi'][0]),\n"
            "      (px, round(im.info['dpi'][1])))\n",
            {path});
        EXPECT_EQ(pillow.exitCode, 0) << pillow.output;
        EXPECT_EQ(pillow.output, c.pillow + "\n");

        // identify prints width, height, depth and horizontal resolution on one line.
        const auto identify = ExternalTool::Run("identify", {"-format", "%w %h %z %x\n", path});
        EXPECT_EQ(identify.exitCode, 0) << identify.output;
        EXPECT_EQ(identify.output, c.identify + "\n");
    }
}

}  // namespace
