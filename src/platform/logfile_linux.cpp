#include "platform/logfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString reason(const QString& what, const QString& path, int code)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code)));
}

// Whether only an administrator could have made the link `link` in `folder`: it is root's
// (or the Installer's own account's), and so is the folder, which no one else may write to
// or, being sticky, may not take root's names from.
bool madeByAdministrator(int folder, const struct stat& link)
{
    struct stat info {};
    const auto administrator = [](uid_t uid) { return uid == 0 || uid == geteuid(); };
    return fstat(folder, &info) == 0 && administrator(link.st_uid) && administrator(info.st_uid)
        && ((info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// Where the link `part` in `folder` leads, its parts put before `pending`; false for a link
// another user could have made. An absolute target starts again at the root.
bool followLink(int* folder, const QByteArray& part, const struct stat& link, QStringList* pending)
{
    char target[PATH_MAX];
    const ssize_t length = readlinkat(*folder, part.constData(), target, sizeof target - 1);
    if (length <= 0 || !madeByAdministrator(*folder, link))
        return false;
    const QString text = QFile::decodeName(QByteArray(target, int(length)));
    *pending = text.split(QLatin1Char('/'), Qt::SkipEmptyParts) + *pending;
    if (text.startsWith(QLatin1Char('/'))) {
        ::close(*folder);
        *folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return *folder >= 0;
}

// The folder of `path`, opened one part at a time from the root: a link on the way is
// followed only when an administrator made it. -1 with `error`; the file's name in `name`.
int openLogFolder(const QString& path, QByteArray* name, QString* error)
{
    const QFileInfo file(path);
    *name = QFile::encodeName(file.fileName());
    QStringList pending = file.absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int links = 0; folder >= 0 && !pending.isEmpty();) {
        const QByteArray part = QFile::encodeName(pending.takeFirst());
        struct stat info {};
        if (fstatat(folder, part.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(info.st_mode)) {
            if (++links > 40 || !followLink(&folder, part, info, &pending)) {
                ::close(folder);
                *error = QStringLiteral("refused, a link another user could have made: ") + path;
                return -1;
            }
            continue;
        }
        const int next = ::openat(
            folder, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        *error = reason(QStringLiteral("cannot open"), path, errno);
    return folder;
}

} // namespace

namespace Platform
{

int createPrivateFile(const QString& path, QString* error, bool* existed)
{
    QByteArray name;
    *existed = false;
    const int folder = openLogFolder(path, &name, error);
    if (folder < 0)
        return -1;
    // O_EXCL fails on anything at the name, a dangling link included.
    const int fd = ::openat(folder, name.constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int code = errno;
    ::close(folder);
    errno = code;
    *existed = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        *error = reason(QStringLiteral("cannot create"), path, errno);
        return -1;
    }
    return fd;
}

int openOwnFileForAppend(const QString& path, QString* error, bool* missing)
{
    QByteArray name;
    *missing = false;
    const int folder = openLogFolder(path, &name, error);
    if (folder < 0)
        return -1;
    // Non-blocking, so that a FIFO without a reader fails instead of waiting for one.
    const int fd = ::openat(folder, name.constData(),
        O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int code = errno;
    ::close(folder);
    errno = code;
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
