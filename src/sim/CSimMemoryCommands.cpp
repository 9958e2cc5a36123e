#include "sim/CSimMemoryCommands.h"

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

void CSimMemoryCommands::Register(CSimCommandTable&) {}
