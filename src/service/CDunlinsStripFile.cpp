/*
 * Turns a strip into text with one decimal value per line and writes it through an atomic file
 * writer. Write first hands the file's bare name to ForFileName, which reorders the strip with
 * PixelOrderLastThirdFirst only for the two reference names and otherwise returns it unchanged.
 */
#include "service/CDunlinsStripFile.h"

#include <cstdint>
#include <cstdio>

#include "platform/CAtomicFileWriter.h"

CSumBuf CDunlinsStripFile::ForFileName(const CSumBuf& strip, const std::string& fileName) {
    if (fileName == "cwhite.txt" || fileName == "cblack.txt") {
        return PixelOrderLastThirdFirst(strip);
    }
    return strip;
}

CSumBuf CDunlinsStripFile::PixelOrderLastThirdFirst(const CSumBuf& strip) {
    CSumBuf first, second, third;
    strip.SplitThirds(first, second, third);
    CSumBuf result(strip.Columns());
    result.SetCount(strip.Count());
    std::size_t k = 0;
    for (std::size_t i = 0; i < first.Columns(); ++i) {
        result[k++] = third[i];
        result[k++] = second[i];
        result[k++] = first[i];
    }
    // With thirds of 3, 3 and 4 columns, the first loop writes 9 values and this one adds
    // third[3].
    for (std::size_t i = first.Columns(); i < third.Columns(); ++i) {
        result[k++] = third[i];
    }
    return result;
}

std::optional<std::string> CDunlinsStripFile::Write(const std::filesystem::path& path,
                                                    const CSumBuf& strip) {
    const CSumBuf shown = ForFileName(strip, path.filename().string());
    std::string text;
    // About five characters per value; the string grows if the values need more.
    text.reserve(shown.Columns() * 5);
    char line[16];
    for (const std::uint32_t value : shown.Values()) {
        const int length = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(value));
        text.append(line, static_cast<std::size_t>(length));
    }
    CAtomicFileWriter writer(path);
    // The first step that fails stops the rest, so nothing is committed after a failed open or
    // write, and the writer's error text is answered.
    if (!writer.IsOpen() || !writer.Write(text.data(), text.size()) || !writer.Commit()) {
        return writer.Error();
    }
    return std::nullopt;
}
