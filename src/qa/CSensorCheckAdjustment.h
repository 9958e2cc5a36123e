#pragma once

class CScannerCorvid;

// What the factory sensor check does to the scanner beyond reading its sensors: the quick lamp
// and analog adjustment (finishing variant) for a one-sided gray 300 dpi scan 210 pixels
// wide, so that the registration sensor sees light, and on closing, once that has run, the
// same adjustment again and one short sheet scanned and thrown away, which takes the sheet
// the operator used out of the paper path. Command errors come out as CCmdError.
class CSensorCheckAdjustment {
public:
    static constexpr int kWidth = 210;
    static constexpr int kSheetLength = 27;
    static constexpr int kDpi = 300;

    static void Adjust(CScannerCorvid& scanner);
    static void AdjustAndFeedShortSheet(CScannerCorvid& scanner);

private:
    static void PrepareSettings(CScannerCorvid& scanner);
};
