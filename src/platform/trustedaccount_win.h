#pragma once

#include <windows.h>

namespace Platform
{

// Administrators, SYSTEM, TrustedInstaller (which owns the system's own folders) and the
// account the Installer runs as: the owners and writers that cannot be another user.
bool isTrustedAccount(PSID sid);

// The first account that the access list lets write, change the access or delete and that is
// neither trusted nor the creator-owner placeholder; null when there is none.
PSID untrustedWriter(PACL acl);

} // namespace Platform
