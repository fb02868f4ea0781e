#pragma once

#include <QFileDevice>

namespace Platform
{

// Gives the file open at `fd` the mode the archive asked for. Windows keeps no mode bits:
// its only one, read-only, is left alone there, as it always was for unpacked files.
void setFileMode(int fd, QFileDevice::Permissions permissions);

} // namespace Platform
