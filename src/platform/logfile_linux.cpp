/*
 * Identity comes from the effective user id: its account name, or the bare number without an
 * entry; elevated means root.
 */
#include "platform/logfile.h"

#include <pwd.h>
#include <unistd.h>

namespace Platform
{

QString userName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(geteuid());
}

bool isElevated()
{
    return geteuid() == 0;
}

const char* lineEnd()
{
    return "\n";
}

} // namespace Platform
