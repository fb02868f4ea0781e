/*
 * Windows setFileMode, which leaves the file untouched.
 */
#include "platform/filemode.h"

namespace Platform
{

void setFileMode(int, QFileDevice::Permissions)
{
}

} // namespace Platform
