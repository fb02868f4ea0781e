#include "platform/logfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString reason(const QString& what, const QString& path, int code)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

namespace Platform
{

int createPrivateFile(const QString& path, QString* error, bool* existed)
{
    // O_EXCL fails on anything at the name, a dangling link included.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    *existed = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        *error = reason(QStringLiteral("cannot create"), path, errno);
        return -1;
    }
    return fd;
}

int openOwnFileForAppend(const QString& path, QString* error, bool* missing)
{
    // Non-blocking, so that a FIFO without a reader fails instead of waiting for one.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    *missing = fd < 0 && errno == ENOENT;
    if (fd < 0) {
        *error = errno == ELOOP ? QStringLiteral("refused, a link: ") + path
                                : reason(QStringLiteral("cannot open"), path, errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()
        || info.st_nlink != 1) {
        *error = QStringLiteral("refused, not a file of this user's own with one name: ") + path;
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return fd;
}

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
