#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/CDunlinsValues.h"

// The sensor monitor's LED value file: the working gains, offsets and LED values as pairs of
// lines, a name and its value in decimal. It is written in one fixed order and read in any
// order, so that a file edited by hand still works: a name not known here is skipped with its
// value, and a value that is no number reads as 0.
//
// The file lives in the user's temporary folder under a fixed name. A link or a file of
// someone else planted under that name is neither followed nor read: the file is written
// through a new file that replaces it, and read only when it is the user's own regular file.
class CLedValueFile {
public:
    static constexpr const char* kFileName = "ledAdjustment.txt";
    // Far beyond the eighteen pairs: a larger file is not this one.
    static constexpr std::size_t kSizeLimit = 64u << 10;

    // The file's text: all eighteen pairs, one line each, in the fixed order.
    static std::string Text(const CDunlinsValues& values);
    // Sets the fields the pairs name; gains and offsets keep the low 8 bits of a value, LED
    // values the low 16 bits. Lines may end with LF or CR LF.
    static void Apply(std::string_view text, CDunlinsValues& values);
    // The standard decimal conversion: leading blanks, a sign, then digits as far as they
    // go; no digits give 0, and a number beyond 32 bits stops at the 32-bit limit.
    static long ToNumber(std::string_view text);

    // Writes the file in folder. Answers why when it could not be written (nothing at the
    // name changed then).
    static std::optional<std::string> Write(const std::filesystem::path& folder,
                                            const CDunlinsValues& values);
    // Reads the file in folder into values; false, and values as they were, when there is
    // no such file or it cannot be read.
    static bool Read(const std::filesystem::path& folder, CDunlinsValues& values);
};
