// The scanner object's window, scan-mode and adjustment page commands. Every page is built
// from a settings record by its page class, so scans and adjustments send the same bytes.
#include <cstdio>
#include <string>

#include "Scanner/CScanner.h"
#include "commands/CCDB_AdjustData.h"
#include "commands/CCDB_DefineAddScanModeData.h"
#include "commands/CCDB_DefineFilterScanModeData.h"
#include "commands/CCDB_DefineImprinterScanModeData.h"
#include "commands/CCDB_DefineScanMode.h"
#include "commands/CCDB_DefineScanModeData.h"
#include "commands/CCDB_LightAdjMode.h"
#include "commands/CCDB_ReadScanMode.h"
#include "commands/CCDB_Scan.h"
#include "commands/CCDB_SetWindow.h"
#include "commands/CCDB_SetWindowData.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"

namespace {

// Sends a scan-mode page with the define block of its length.
void DefinePage(CCommandObject& transport, const CPageData& page) {
    // The page length travels in one byte, so a page must stay at 255 bytes or less.
    commands::IssueOut(transport, CCDB_DefineScanMode(static_cast<Byte>(page.Size())), page);
}

std::string Format(const char* format, int value) {
    char line[96];
    // snprintf truncates any text longer than 95 characters to fit the line.
    std::snprintf(line, sizeof line, format, value);
    return line;
}

}  // namespace

void CScanner::SetWindow(int side) {
    // The one-argument forms send the scanner object's current settings record.
    SetWindow(side, Record());
}

void CScanner::SetWindow(int side, const tagSETTING& setting) {
    // The side is narrowed to one byte inside the window page.
    commands::IssueOut(*this, CCDB_SetWindow(),
                       CCDB_SetWindowData(setting, static_cast<Byte>(side)));
}

void CScanner::DefineScanMode() {
    // The page is built from the settings record at the moment of the call, so settings must be
    // changed before it.
    DefinePage(*this, CCDB_DefineScanModeData(Record()));
}

void CScanner::DefineFilterScanMode() {
    DefinePage(*this, CCDB_DefineFilterScanModeData(Record()));
}

// keepTemplate is handed to the page class unchanged.
void CScanner::DefineAdditionalScanMode(int keepTemplate) {
    DefinePage(*this, CCDB_DefineAddScanModeData(Record(), keepTemplate));
}

void CScanner::DefineImprinterScanMode(std::string_view text, std::uint16_t value, bool firstFlag,
                                       bool secondFlag) {
    // The imprinter page is built from its arguments only, not from the settings record.
    DefinePage(*this, CCDB_DefineImprinterScanModeData(text, value, firstFlag, secondFlag));
}

void CScanner::ResetScanMode() {
    CCDB_DefineScanModeData page;
    try {
        commands::IssueIn(*this, CCDB_ReadScanMode(), page);
    } catch (const CCmdError&) {
        // A failed read sends nothing, leaving the scanner's mode as it is.
        return;  // nothing trustworthy to send back
    }
    // The scanner's own page is reset and sent back, so only what Reset changes differs from the
    // current mode.
    page.Reset();
    try {
        DefinePage(*this, page);
    } catch (const CCmdError&) {
        // The adjustments go on with the scanner's current mode.
    }
}

void CScanner::Scan() {
    // The identifiers depend on acquisitionMode and on whether duplex is nonzero; their count goes
    // into the scan block as one byte.
    const CPageData identifiers = CCDB_Scan::WindowIdentifiers(acquisitionMode, duplex != 0);
    commands::IssueOut(*this, CCDB_Scan(static_cast<Byte>(identifiers.Size())), identifiers);
}

void CScanner::SendAdjustmentData() {
    SendAdjustmentData(Record());
}

void CScanner::SendAdjustmentData(const tagSETTING& setting) {
    commands::IssueOut(*this, CCDB_AdjustData::SendBlock(), CCDB_AdjustData(setting));
}

void CScanner::ReadAdjustmentData() {
    CCDB_AdjustData page;
    commands::IssueIn(*this, CCDB_AdjustData::ReadBlock(), page);
    // The answer overwrites the adjustment fields of the settings record.
    page.StoreInto(Record());
}

void CScanner::SendColourModeValues(const tagSETTING& setting) {
    commands::IssueOut(*this, commands::SendLightAdjMode(), CCDB_LightAdjMode(setting));
}

void CScanner::ReadColourModeValues() {
    CCDB_LightAdjMode page;
    commands::IssueIn(*this, commands::ReadLightAdjMode(), page);
    // The colour mode values are stored into the scanner object itself rather than the settings
    // record.
    page.StoreInto(*this);
}

void CScanner::SaveColourModeValues() {
    // Runs before the log, so the Gray entries logged are the values just stored.
    StoreCurrentAsGray();

    struct Mode {
        const char* line;
        ColourMode mode;
    };
    const Mode modes[] = {
        {"\tGray\n", kGray},
        {"\tRedDropOut\n", kRedDropOut},
        {"\tGreenDropOut\n", kGreenDropOut},
        {"\tBlueDropOut\n", kBlueDropOut},
        {"\tRedEmphasis\n", kRedEmphasis},
        {"\tEmboss\n", kEmboss},
    };
    Log("SAVE ADJUSTMENT DATA ----------------->\n");
    for (const Mode& m : modes) {
        Log(m.line);
        for (int side : {kFront, kBack}) {
            // colourModeLeds is indexed by colour mode, then by side.
            const tagLEDSET& leds = colourModeLeds[m.mode][side];
            Log(side == kFront ? "\t\tFront\n" : "\t\tBack\n");
            Log(Format("\t\t\tRed = %d\n", leds.Red));
            Log(Format("\t\t\tGreen = %d\n", leds.Green));
            Log(Format("\t\t\tBlue = %d\n", leds.Blue));
            // Only the low 8 bits of YG are logged.
            Log(Format("\t\t\tYG = %d\n", leds.YG & 0xFF));
        }
    }
    const auto gain = [this](ColourMode mode, int index) { return ColourModeGains(mode)[index]; };
    const auto offset = [this](ColourMode mode, int index) {
        return ColourModeOffsets(mode)[index];
    };
    // Only Gray logs both sides, index 0 as Front and 1 as Back; every other mode logs index 0
    // alone.
    Log(Format("\tGain Gray  Front (%d)\n", gain(kGray, 0)));
    Log(Format("\tGain Gray  Back  (%d)\n", gain(kGray, 1)));
    Log(Format("\tGain Red   Front (%d)\n", gain(kRedDropOut, 0)));
    Log(Format("\tGain Green Front (%d)\n", gain(kGreenDropOut, 0)));
    Log(Format("\tGain Blue  Front (%d)\n", gain(kBlueDropOut, 0)));
    Log(Format("\tGain Red Emphasis Front (%d)\n", gain(kRedEmphasis, 0)));
    Log(Format("\tGain Emboss Front (%d)\n", gain(kEmboss, 0)));
    Log(Format("\tOffset Gray  Front (%d)\n", offset(kGray, 0)));
    Log(Format("\tOffset Gray  Back  (%d)\n", offset(kGray, 1)));
    Log(Format("\tOffset Red   Front (%d)\n", offset(kRedDropOut, 0)));
    Log(Format("\tOffset Green Front (%d)\n", offset(kGreenDropOut, 0)));
    Log(Format("\tOffset Blue  Front (%d)\n", offset(kBlueDropOut, 0)));
    Log(Format("\tOffset Red Emphasis Front (%d)\n", offset(kRedEmphasis, 0)));
    Log(Format("\tOffset Emboss Front (%d)\n", offset(kEmboss, 0)));
    Log("SAVE ADJUSTMENT DATA <-----------------\n");

    // Sends after logging, from the whole settings record.
    SendColourModeValues(Record());
}
