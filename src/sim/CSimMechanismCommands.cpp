#include "sim/CSimMechanismCommands.h"

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

void CSimMechanismCommands::Register(CSimCommandTable&) {}
