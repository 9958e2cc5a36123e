/*
 * Creates the service user data page zero-filled; its accessors are inline.
 */
#include "commands/CServiceUserData.h"

CServiceUserData::CServiceUserData() : CPageData(kSize) {}
