#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Scanner/adjust/CAdjustDataWriter.h"
#include "Scanner/adjust/CAdjustProcedure.h"
#include "Scanner/adjust/CLCAInfoHeaderList.h"

// The Dokotai correction data: per column, how much whiter the sensors see a sheet in the
// paper path than the backing without it, for three colour modes at 300 and 600 dpi and
// both sides. The ratios (4096 = 1.0) are smoothed, written to "Dokotai.dat" (and the raw
// ones to "DokotaiRaw.dat") in the temporary folder, and the smoothed file goes to the
// scanner's adjustment flash area.
class CDokotaiAdjustment : public CAdjustProcedure {
public:
    explicit CDokotaiAdjustment(CScannerCorvid& scanner);
    CDokotaiAdjustment(CScannerCorvid& scanner, CAdjustDataWriter::Waits waits)
        : CAdjustProcedure(scanner), waits_(waits) {}

    struct Mode {
        const char* name;
        std::uint16_t samplesPerPixel;
        std::uint8_t filterA;
        std::uint8_t filterB;
    };
    static constexpr int kModes = 3;
    static const Mode kModeTable[kModes];

    // Collects, writes both files and the flash; answers the number of entries written.
    int Run();
    // The measurement with a sheet and without; answers the entries added (12).
    int Collect();
    // Both files from the collected lists; answers their paths' entry count.
    int WriteFiles();

    const CLCAInfoHeaderList& SheetEntries() const { return sheet_; }
    const CLCAInfoHeaderList& BackingEntries() const { return backing_; }

    // sheet x 4096 / backing per column; a backing of 0 keeps sheet x 4096.
    static CSumBuf RatioLine(const CSumBuf& sheet, const CSumBuf& backing);
    // The bytes of one file: the 12-byte header and the entries.
    static std::vector<std::uint8_t> FileBytes(
        std::uint32_t time,
        const std::vector<std::pair<CLCAInfoHeader, std::vector<std::uint32_t>>>& entries);

    std::filesystem::path SmoothedFile() const { return TempFolder() / "Dokotai.dat"; }
    std::filesystem::path RawFile() const { return TempFolder() / "DokotaiRaw.dat"; }

private:
    // The mode's buffer as one line of W columns per side and colour, back sides reversed.
    CSumBuf BuildLine(const CSumBuf& buffer, std::uint16_t samples, std::size_t width) const;

    CAdjustDataWriter::Waits waits_;
    CLCAInfoHeaderList sheet_;
    CLCAInfoHeaderList backing_;
};
