#include "sim/CSimScanCommands.h"

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

void CSimScanCommands::Register(CSimCommandTable&) {}
