#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Scanner/adjust/CSumBuf.h"

// "Save To File..." of the sensor monitor: one strip as text, one value per line. The white
// and black reference files of the colour planes ("cwhite.txt", "cblack.txt") are wanted
// pixel by pixel instead of plane by plane, with the third plane first.
class CDunlinsStripFile {
public:
    // The strip as it goes into a file of that name (the name without its folder decides).
    static CSumBuf ForFileName(const CSumBuf& strip, const std::string& fileName);
    // Thirds t1, t2, t3 become t3[0], t2[0], t1[0], t3[1], ... Columns a strip not divisible
    // by three leaves over in its last third follow at the end, so that none is lost.
    static CSumBuf PixelOrderLastThirdFirst(const CSumBuf& strip);

    // Writes the strip as ForFileName gives it; answers why when the file could not be
    // written (a file that was there is then left as it was).
    static std::optional<std::string> Write(const std::filesystem::path& path,
                                            const CSumBuf& strip);
};
