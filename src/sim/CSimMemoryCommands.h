#pragma once

#include "sim/CSimCommandTable.h"

class CSimEngine;

class CSimMemoryCommands {
public:
    explicit CSimMemoryCommands(CSimEngine& engine) : engine_(engine) {}
    void Register(CSimCommandTable& table);

private:
    [[maybe_unused]] CSimEngine& engine_;
};
