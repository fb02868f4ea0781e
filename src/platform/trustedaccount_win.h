#pragma once

#include <windows.h>

namespace Platform
{

// Administrators, SYSTEM, TrustedInstaller (which owns the system's own folders) and the
// account the Installer runs as: the owners and writers that cannot be another user.
bool isTrustedAccount(PSID sid);

} // namespace Platform
