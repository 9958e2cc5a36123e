#pragma once

#include <cstdint>

#include "commands/CScannerProfileSettings.h"
#include "commands/tagSETTING.h"

// Holds a scan settings record and the rules that keep its values consistent: the
// maximum window, bytes per line, the numbered setting items that scans apply one at a
// time, the defaults after identification and the colour processing mode presets.
// Scans and adjustments work on copies; the scanner object owns the master record.
class CSetting : public tagSETTING {
public:
    // Setting items that scans announce or apply by number.
    static constexpr int kItemXResolution = 2;
    static constexpr int kItemYResolution = 3;
    static constexpr int kItemWidth = 4;
    static constexpr int kItemLength = 5;
    static constexpr int kItemLeft = 6;
    static constexpr int kItemTop = 7;
    static constexpr int kItemBitsPerSample = 8;
    static constexpr int kItemSamplesPerPixel = 9;
    static constexpr int kItemBytesPerLine = 10;
    static constexpr int kItemAcquisitionMode = 11;
    static constexpr int kItem12 = 12;
    static constexpr int kItemScanSource = 53;

    // A record of zero bytes.
    CSetting();
    // A copy of another settings object's record; without one the record is zero.
    explicit CSetting(const CSetting* source);
    // A copy of a record (the scanner object's).
    explicit CSetting(const tagSETTING& record);
    CSetting(const CSetting&) = default;
    CSetting& operator=(const CSetting&) = default;
    virtual ~CSetting() = default;

    tagSETTING& Record() { return *this; }
    const tagSETTING& Record() const { return *this; }

    // All bytes zero, then the size field set.
    void Clear();

    // The widest window in pixels at the current X resolution. A scanner model may give
    // up columns its sensor cannot deliver; the base rule is BaseMaxWidth.
    virtual std::int32_t MaxWidth() const { return BaseMaxWidth(); }
    // X resolution x maximum width / base resolution X; 0 while the base is unknown.
    std::int32_t BaseMaxWidth() const;
    // Y resolution x maximum length / base resolution Y; 0 while the base is unknown.
    std::int32_t MaxLength() const;
    // Bytes of one scan line of w pixels with the current depth and sides.
    std::int32_t BytesPerLineFor(std::int32_t w) const;
    void SetWidth(std::int32_t w);
    // Sets both resolutions and opens the window to the maximum at them.
    void SetResolution(std::uint16_t x, std::uint16_t y);
    void SetResolution(std::uint16_t r) { SetResolution(r, r); }
    // Derives bytes per line from the width.
    void DeriveDependentFields();

    // 2 when scan source flag 2 is set, else 3 when flag 3 is set, else 1.
    int ScanSourceMode() const;

    // Applies one numbered setting item; unknown items change nothing.
    void ApplyItem(int item, std::int32_t value);

    // Seeds the scan settings from the scanner profile after identification.
    void InitScanSettings(const CScannerProfileSettings& profile);

    // Switches gains, LED values and filters to a colour processing mode preset. The
    // adjusted values are made working first; an unknown mode then raises a CCmdError.
    void SelectColourMode(std::int32_t mode);

    // The working gains, offsets and LED values become the Gray colour-mode values.
    void StoreCurrentAsGray();
    // The Gray colour-mode values become the working values.
    void MakeGrayCurrent();
};
