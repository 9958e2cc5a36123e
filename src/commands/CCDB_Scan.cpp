/*
 * Chooses the identifier bytes that follow SCAN: one for simplex, two for duplex.
 */
#include "commands/CCDB_Scan.h"

CPageData CCDB_Scan::WindowIdentifiers(std::int32_t acquisitionMode, bool duplex) {
    Byte identifier = 0;
    switch (acquisitionMode) {
        case 253:
        case 511:
            identifier = 0xFE;
            break;
        case 255:
            identifier = 0xFF;
            break;
        default:
            identifier = static_cast<Byte>(acquisitionMode);
            break;
    }
    CPageData identifiers(duplex ? 2 : 1);
    for (std::size_t i = 0; i < identifiers.Size(); ++i) {
        // A zero identifier numbers the windows by side, so mode 0 duplex gives 00h 01h. Any other
        // identifier is repeated, so mode 255 duplex gives FFh FFh.
        identifiers[i] = identifier != 0 ? identifier : static_cast<Byte>(i);
    }
    return identifiers;
}
