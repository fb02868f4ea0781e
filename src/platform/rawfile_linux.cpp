#include "platform/rawfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

    QString systemWords(int error)
    {
        return QString::fromLocal8Bit(std::strerror(error));
    }

} // namespace

int openForReading(const QString& path)
{
    // Only a regular file, as itself: not through a link at the last name, never a pipe
    // waited on for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

qint64 readAt(int fd, quint64 offset, char* into, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool writeAll(int fd, const char* data, qint64 size, QString* why)
{
    // Measured: writes of 128 KiB and more cost the kernel several times the system time per
    // byte that 64 KiB writes do.
    constexpr qint64 slice = 64 * 1024;
    for (qint64 done = 0; done < size;) {
        const ssize_t put = ::write(fd, data + done, size_t(std::min(size - done, slice)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *why = systemWords(put < 0 ? errno : ENOSPC);
            return false;
        }
        done += put;
    }
    return true;
}

bool closeFile(int fd, QString* why)
{
    // Linux releases the descriptor even when close reports an error: never retried.
    if (::close(fd) == 0 || errno == EINTR)
        return true;
    *why = systemWords(errno);
    return false;
}

bool closingIsCostly()
{
    return false;
}

} // namespace Platform
