#include "sim/CSimServiceCommands.h"

#include "sim/CSimEngine.h"
#include "sim/SimReply.h"

void CSimServiceCommands::Register(CSimCommandTable&) {}
