#pragma once

#include <QString>

namespace Platform
{

// Where the single-instance guard of `name` lives: its lock file and the name its local server
// listens on, in a place only this account can write. A shared temporary folder would let
// another user hold the name first and turn every run away. False when there is no such
// place (then the run has no guard).
bool singleInstancePlace(const QString& name, QString* lockPath, QString* serverName);

} // namespace Platform
