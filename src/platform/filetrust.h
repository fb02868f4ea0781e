#pragma once

#include <QString>

namespace Platform
{

// Whether anyone but the system's administrators (root; on Windows Administrators, SYSTEM,
// TrustedInstaller) and the Installer's own account could change the file or folder at
// `path` (file-system form), or replace what is in a folder: its owner is another account,
// its access lets another write to it, or it is a link. False for a path where nothing is.
// `reason` names the path and who, for the message.
bool othersCanChange(const QString& path, QString* reason);

} // namespace Platform
