#pragma once

#include "sim/CSimCommandTable.h"

class CSimEngine;

// The scanning commands that the image side does not model: SEND(10) 00h (shading data) is
// accepted whole and not used, because the simulated sensor's image is computed before
// shading.
class CSimScanCommands {
public:
    explicit CSimScanCommands(CSimEngine& engine) : engine_(engine) {}
    void Register(CSimCommandTable& table);

private:
    SimResult SendShading(const SimExchange& exchange);

    [[maybe_unused]] CSimEngine& engine_;
};
