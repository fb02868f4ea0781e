#pragma once

#include <QString>

// The add-on's installer beside the Installer runs with the Installer's rights (on Windows
// the child inherits the elevated token). It is started only when it is a regular file that
// neither it nor its folder lets anyone but the administrators and the Installer's own account
// change; a link, or another user's file, never. False with the reason, and nothing started.
bool startAddOnInstaller(const QString& appDir, QString* why);
