/*
 * Maps Qt's nine permission flags to POSIX mode bits and applies them with fchmod through the open
 * descriptor.
 */
#include "platform/filemode.h"

#include <sys/stat.h>

namespace Platform
{

void setFileMode(int fd, QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const struct {
        QFileDevice::Permission permission;
        mode_t bit;
    } bits[] = { { QFileDevice::ReadOwner, S_IRUSR }, { QFileDevice::WriteOwner, S_IWUSR },
        { QFileDevice::ExeOwner, S_IXUSR }, { QFileDevice::ReadGroup, S_IRGRP },
        { QFileDevice::WriteGroup, S_IWGRP }, { QFileDevice::ExeGroup, S_IXGRP },
        { QFileDevice::ReadOther, S_IROTH }, { QFileDevice::WriteOther, S_IWOTH },
        { QFileDevice::ExeOther, S_IXOTH } };
    for (const auto& bit : bits) {
        if (permissions & bit.permission)
            mode |= bit.bit;
    }
    // The mode holds only the nine permission bits, so set-user-id, set-group-id and sticky bits
    // end up cleared; fchmod's result is not checked.
    fchmod(fd, mode);
}

} // namespace Platform
