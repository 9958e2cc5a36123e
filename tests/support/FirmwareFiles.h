#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"
#include "sim/CSimFirmwareImage.h"
#include "support/ExternalTool.h"

// Firmware files for tests: binaries, S-record files made from them by srec_cat, and
// objcopy's view of such files.
namespace firmware_test {

using Bytes = std::vector<Byte>;

// Deterministic bytes that look like nothing in particular.
inline Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (Byte& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<Byte>(x);
    }
    return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

// One stretch of a firmware file: bytes at an address.
struct Piece {
    std::uint32_t address;
    Bytes bytes;
};

// Writes an S-record file with srec_cat: addressBytes 2, 3 or 4 (S1, S2, S3 data records),
// dataPerLine bytes per record, an end record with the first piece's address.
inline void MakeSRecordFile(const std::filesystem::path& target, const std::vector<Piece>& pieces,
                            int addressBytes, int dataPerLine) {
    std::string arguments;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto bin =
            target.parent_path() / (target.stem().string() + "-" + std::to_string(i) + ".bin");
        WriteFile(bin, pieces[i].bytes);
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%X", pieces[i].address);
        arguments += " '" + bin.string() + "' -binary -offset " + offset;
    }
    char start[16];
    std::snprintf(start, sizeof start, "0x%X", pieces.front().address);
    const std::string command = "srec_cat" + arguments + " -o '" + target.string() +
                                "' -motorola -address-length=" + std::to_string(addressBytes) +
                                " -obs=" + std::to_string(dataPerLine) +
                                " -execution-start-address=" + start + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What objcopy makes of the file: the bytes from the lowest address the file sets, gaps FFh.
inline Bytes ObjcopyBinary(const std::filesystem::path& mot) {
    const auto bin = mot.parent_path() / (mot.stem().string() + "-objcopy.bin");
    const auto result = ExternalTool::Run("objcopy", {"-I", "srec", "-O", "binary", "--gap-fill",
                                                      "0xFF", mot.string(), bin.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return ReadBytes(bin);
}

// A firmware image the simulated boot program accepts, at its place in flash.
inline Piece SimFirmware(std::size_t bodySize, std::uint32_t seed) {
    return {CSimFirmwareImage::kHeaderAddress, CSimFirmwareImage::Make(Pattern(bodySize, seed))};
}

}  // namespace firmware_test
