#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/CMsgBuffer.h"

class CProfileStore;
class CScanner;

// The Memory Dump window's listing: one read of "Dump Memory Size" bytes at the address in
// the field, shown as hex, 16 bytes a line with a "-" between the two halves. The address
// and the size live in the profile section "DumpDialog".
class CMemoryDumpLogic {
public:
    static constexpr std::string_view kSection = "DumpDialog";
    static constexpr std::int32_t kDefaultDumpSize = 256;

    CMemoryDumpLogic(CScanner& scanner, CProfileStore& profile);

    // Reads "Start Address" and "Dump Memory Size".
    void Open();
    const std::string& StartAddress() const { return startAddress_; }
    std::int32_t DumpSize() const { return dumpSize_; }

    // Loads the listing for the address text. An invalid or empty address empties the
    // listing without sending anything; a command error keeps the previous listing. The
    // address text becomes "Start Address" after a successful read.
    const std::string& Load(std::string_view addressText);
    const std::string& Listing() const { return listing_; }

    // Writes the two values that changed since Open (when the window goes away).
    void Close();

    // "%02X " per byte; after every 16th byte the trailing blanks give way to CR LF, after
    // every other 8th byte to "-".
    static std::string FormatListing(std::span<const Byte> bytes);

private:
    CScanner& scanner_;
    CProfileStore& profile_;
    std::string startAddress_;
    std::string loadedStartAddress_;
    std::int32_t dumpSize_ = kDefaultDumpSize;
    std::int32_t loadedDumpSize_ = kDefaultDumpSize;
    std::string listing_;
};
