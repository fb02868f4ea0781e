#pragma once

#include <QString>

#include <vector>

// Processes told apart by the file they run from (on Windows QueryFullProcessImageNameW,
// on Linux /proc/<id>/exe), never by a name another user can give any program.
namespace Platform
{

// The ids of the running processes of the image file `fileName` (compared as Windows
// compares names) whose executable lies inside `folder`, at any depth.
std::vector<qint64> processesInside(const QString& folder, const QString& fileName);

// Ends each such process forcibly, checking its image again through a handle that pins
// it, so an id handed to another process meanwhile is never ended. False when one of
// them could not be ended.
bool endProcessesInside(const QString& folder, const QString& fileName);

} // namespace Platform
