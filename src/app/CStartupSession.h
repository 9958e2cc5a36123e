#pragma once

#include "base/UserLevel.h"

class CProfileStore;
class CScannerCorvid;

// What a front end started by the application works with: the connected scanner, the
// per-user profile and the level decided at start-up. Front ends get this rather than the
// application itself, so that the start-up sequence and its windows do not depend on each
// other.
struct CStartupSession {
    CScannerCorvid& scanner;
    CProfileStore& profile;
    UserLevel level;
};
