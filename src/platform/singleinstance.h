#pragma once

#include <QString>
#include <QtGlobal>

namespace Platform
{

// Where the single-instance guard of `name` lives: its lock file and the name its local server
// listens on, in a place only this account can write. A shared temporary folder would let
// another user hold the name first and turn every run away. False when there is no such
// place (then the run has no guard).
bool singleInstancePlace(const QString& name, QString* lockPath, QString* serverName);

// Whether the server at the other end of the connected local socket `descriptor` is a program
// of this account or of the system's administrators (root; on Windows an elevated process or
// SYSTEM). A named pipe's name is the whole machine's on Windows: any user may hold it first,
// and an Installer that took such a server for another Installer would turn itself away.
bool isOwnInstance(qintptr descriptor);

} // namespace Platform
