#pragma once

#include <string>
#include <vector>

#include "Scanner/ScannerFixture.h"
#include "base/CMemoryProfileStore.h"
#include "commands/CServiceData.h"

// A service window's logic over the scanner object in front of a simulated HXD-118, with a
// profile held in memory.
class ServiceLogicTest : public scanner_test::ScannerOnSimulator {
protected:
    CServiceData Page() {
        CServiceData page;
        Scanner().ReadServiceData(page);
        return page;
    }
    // Every command block the simulator received since the last call, by operation code
    // and (for vendor commands) sub-code.
    std::vector<SimLogEntry> Sent() {
        auto log = sim_->CommandLog();
        sim_->ClearCommandLog();
        return log;
    }
    static int Count(const std::vector<SimLogEntry>& log, Byte opcode, int subCode = -1) {
        int n = 0;
        for (const auto& entry : log) {
            if (!entry.cdb.empty() && entry.cdb[0] == opcode &&
                (subCode < 0 || (entry.cdb.size() > 2 && entry.cdb[2] == subCode))) {
                ++n;
            }
        }
        return n;
    }

    CMemoryProfileStore profile;
};
