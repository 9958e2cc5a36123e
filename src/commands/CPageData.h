#pragma once

#include "device/CCDB.h"

// A data page: a parameter list sent after a command or the answer to one. Its size is
// the transfer length of the command that carries it.
class CPageData : public CCDB {
public:
    using CCDB::CCDB;
};
