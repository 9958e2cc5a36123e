#pragma once

#include "sim/CSimCommandTable.h"

class CSimEngine;

class CSimMechanismCommands {
public:
    explicit CSimMechanismCommands(CSimEngine& engine) : engine_(engine) {}
    void Register(CSimCommandTable& table);

private:
    [[maybe_unused]] CSimEngine& engine_;
};
