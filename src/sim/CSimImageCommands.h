#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "sim/CSimCommandTable.h"
#include "sim/CSimPageGenerator.h"

class CSimEngine;

// The scanning side of the simulated scanner: measurement unit, scan windows, scan-mode
// pages, adjustment data and colour-mode pages, SCAN, and the image data and page
// information reads that follow it. The windows, scan modes and the scan in progress are
// volatile; the adjustment and colour-mode pages live in the scanner's state.
//
// SCAN turns the windows, the analog registers and LED drives of the adjustment page, the
// sensor type and (for documents) the registration, scale rate and sensor distance into a
// page generator; image data reads then take the page in order. A read that reaches the end
// of the page is answered short, with the residue reported by the incorrect-length
// indicator, and the page is done.
class CSimImageCommands {
public:
    static constexpr std::size_t kWindowSize = 52;
    static constexpr std::size_t kScanModePageSize = 20;
    static constexpr std::size_t kImprinterPageSize = 90;
    static constexpr std::size_t kPageInformationSize = 16;
    // The page information holds this many bytes; a 16-byte read ends short.
    static constexpr std::size_t kPageInformationUsed = 12;

    explicit CSimImageCommands(CSimEngine& engine);
    void Register(CSimCommandTable& table);

    // Scan-in-progress facts, for tests and the virtual scanner panel.
    bool Scanning() const { return page_ != nullptr; }
    const CSimPageGenerator* Page() const { return page_.get(); }
    const SimWindowData& Window(int side) const {
        return windows_[static_cast<std::size_t>(side & 1)];
    }

private:
    SimResult ModeSelect(const SimExchange& exchange);
    SimResult SetWindow(const SimExchange& exchange);
    SimResult DefineScanMode(const SimExchange& exchange);
    SimResult ReadScanMode(const SimExchange& exchange);
    SimResult ReadAdjustment(const SimExchange& exchange);
    SimResult SendAdjustment(const SimExchange& exchange);
    SimResult ReadColourMode(const SimExchange& exchange);
    SimResult SendColourMode(const SimExchange& exchange);
    SimResult Scan(const SimExchange& exchange);
    SimResult ReadImage(const SimExchange& exchange);
    SimResult ReadPageInformation(const SimExchange& exchange);

    SimScanJob BuildJob(Byte identifier) const;

    CSimEngine& engine_;
    std::array<SimWindowData, 2> windows_{};
    std::array<Byte, kScanModePageSize> scanModePage_{};
    std::array<Byte, kScanModePageSize> additionalPage_{};
    std::array<Byte, kScanModePageSize> filterPage_{};
    std::array<Byte, kImprinterPageSize> imprinterPage_{};
    std::uint16_t unit_ = 1200;

    std::unique_ptr<CSimPageGenerator> page_;
    std::size_t served_ = 0;
    int lastLines_ = 0;
    int lastWidth_ = 0;
    std::size_t lastLineBytes_ = 0;
    int cachedLine_ = -1;
    std::vector<Byte> lineBuffer_;
};
