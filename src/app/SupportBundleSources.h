#pragma once

#include <ctime>
#include <string>

#include "service/CSupportBundle.h"

// What the desktop tool's support bundle takes from this computer: its log (the one being
// written when logging is on, else where the last run left it), the user's profile and the
// last trace recorded on this account.
CSupportBundle::Sources DesktopSupportBundleSources(bool simulated);

// The name offered for a new bundle: "hxd118-support-YYYYMMDD-HHMMSS.tar.gz" in local time.
std::string ProposedSupportBundleName(std::time_t now);
