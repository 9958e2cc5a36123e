#pragma once

#include <array>
#include <map>
#include <vector>

#include "sim/CSimCommandTable.h"

class CSimEngine;

// The scanning side, answered minimally: every command is accepted with the lengths it must
// have and its pages are kept, but no image is made: a page read ends at once with the whole
// buffer as residue. MODE SELECT, SCAN, SET WINDOW, READ 00h and 80h, SEND 00h (shading),
// READ and DEFINE SCAN MODE, the adjustment data (E0h/E1h) and the colour-mode page
// (FF 1Eh/1Fh). A fuller implementation registers its own handlers after these.
class CSimScanCommands {
public:
    static constexpr std::size_t kWindowPageSize = 52;
    static constexpr std::size_t kWindowDescriptorLength = 44;
    static constexpr std::size_t kModePageSize = 12;
    static constexpr std::size_t kPageInfoSize = 16;

    explicit CSimScanCommands(CSimEngine& engine);
    void Register(CSimCommandTable& table);

private:
    SimResult ModeSelect(const SimExchange& exchange);
    SimResult SetWindow(const SimExchange& exchange);
    SimResult Scan(const SimExchange& exchange);
    SimResult ReadImage(const SimExchange& exchange);
    SimResult ReadPageInfo(const SimExchange& exchange);
    SimResult SendShading(const SimExchange& exchange);
    SimResult ReadScanMode(const SimExchange& exchange);
    SimResult DefineScanMode(const SimExchange& exchange);
    SimResult ReadAdjustment(const SimExchange& exchange);
    SimResult SendAdjustment(const SimExchange& exchange);
    SimResult ReadColourMode(const SimExchange& exchange);
    SimResult SendColourMode(const SimExchange& exchange);

    CSimEngine& engine_;
    std::uint16_t measurementUnit_ = 1200;
    std::map<Byte, std::array<Byte, kWindowPageSize>> windows_;
    std::map<Byte, std::vector<Byte>> scanModePages_;
    bool pageReady_ = false;
};
