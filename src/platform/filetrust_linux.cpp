/*
 * Judges a path by opening it without following a final link and reading its owner and mode
 * through the descriptor.
 */
#include "platform/filetrust.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

    QString userName(uid_t uid)
    {
        // Falls back to the numeric id when there is no passwd entry.
        const struct passwd* entry = getpwuid(uid);
        return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
    }

} // namespace

bool othersCanChange(const QString& path, QString* reason)
{
    // O_NOFOLLOW makes a link in the last place fail with ELOOP; O_NONBLOCK keeps a FIFO from
    // stalling the open.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    // Only ENOENT means nothing is there; any other failure of open or fstat counts as changeable.
    if (fd < 0 && errno == ENOENT)
        return false;
    if (fd < 0 || fstat(fd, &info) != 0) {
        *reason = errno == ELOOP
            ? QString(path + QStringLiteral(" is a link"))
            : QString(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    ::close(fd);
    // The owner must be root or the effective user.
    if (info.st_uid != 0 && info.st_uid != geteuid()) {
        *reason = path + QStringLiteral(" belongs to ") + userName(info.st_uid);
        return true;
    }
    // Root's own group is root's; any other group may hold other users.
    if ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && info.st_gid != 0)) {
        *reason = path + QStringLiteral(" can be written by other users");
        return true;
    }
    return false;
}

} // namespace Platform
