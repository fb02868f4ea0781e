// Folders as directory descriptors: every name is resolved relative to one with
// the *at() calls, and O_NOFOLLOW / AT_SYMLINK_NOFOLLOW keep links from being
// followed.
#include "platform/folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

    QString systemError(const QString& what, const QString& path, int error)
    {
        return what + QLatin1Char(' ') + path + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(error));
    }

    FileIdentity identityOf(const struct stat& info)
    {
        FileIdentity identity;
        identity.volume = std::uint64_t(info.st_dev);
        identity.index = std::uint64_t(info.st_ino);
        return identity;
    }

    NodeKind nodeKindOf(const struct stat& info)
    {
        if (S_ISREG(info.st_mode))
            return NodeKind::File;
        if (S_ISDIR(info.st_mode))
            return NodeKind::Directory;
        if (S_ISLNK(info.st_mode))
            return NodeKind::Link;
        return NodeKind::Other;
    }

    mode_t modeOf(QFileDevice::Permissions permissions)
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
        return mode;
    }

    // Opens the folder `name` relative to `dirfd` as itself: a link there is an error.
    Folder openDirectory(int dirfd, const QString& name, const QString& shown, QString* error)
    {
        const int fd = openat(dirfd, QFile::encodeName(name).constData(),
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *error = errno == ELOOP || errno == ENOTDIR
                ? QStringLiteral("a link or special file is in the way at ") + shown
                : systemError(QStringLiteral("cannot open"), shown, errno);
            return Folder();
        }
        struct stat info;
        if (fstat(fd, &info) != 0) {
            *error = systemError(QStringLiteral("cannot examine"), shown, errno);
            ::close(fd);
            return Folder();
        }
        return Folder::adopt(fd, shown, identityOf(info));
    }

} // namespace

bool isPathTooLong(const QString& path)
{
    return QFile::encodeName(path).size() >= PATH_MAX;
}

void presizeFile(int fd, std::uint64_t size)
{
    // Measured on ext4: a small file gains nothing from it and pays a system call; a large
    // one gets its blocks reserved in one go. ftruncate alone only makes the file sparse.
    constexpr std::uint64_t worthIt = 1024 * 1024;
    if (size >= worthIt && size <= std::uint64_t(INT64_MAX))
        fallocate(fd, 0, 0, off_t(size));
}

Folder Folder::open(const QString& path, QString* error)
{
    QString cleaned = path;
    while (cleaned.size() > 1 && cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    return openDirectory(AT_FDCWD, cleaned, cleaned, error);
}

QString Folder::childPath(const QString& name) const
{
    if (folderPath == QLatin1String("/"))
        return folderPath + name;
    return folderPath + QLatin1Char('/') + name;
}

NodeKind Folder::kindOf(const QString& name, FileIdentity* identity) const
{
    struct stat info;
    if (!accepts(name)
        || fstatat(int(native), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW)
            != 0)
        return NodeKind::Missing;
    if (identity)
        *identity = identityOf(info);
    return nodeKindOf(info);
}

QStringList Folder::entryNames() const
{
    QStringList names;
    if (!isOpen())
        return names;
    const int copy = fcntl(int(native), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    closedir(dir);
    return names;
}

Folder Folder::makeFolder(const QString& name, bool isPrivate, QString* error, bool* existed) const
{
    if (existed)
        *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return Folder();
    }
    const QByteArray encoded = QFile::encodeName(name);
    if (mkdirat(int(native), encoded.constData(), isPrivate ? 0700 : 0777) != 0) {
        if (existed)
            *existed = errno == EEXIST;
        *error = systemError(QStringLiteral("cannot create directory"), childPath(name), errno);
        return Folder();
    }
    return openFolder(name, error);
}

Folder Folder::openFolder(const QString& name, QString* error) const
{
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return Folder();
    }
    return openDirectory(int(native), name, childPath(name), error);
}

int Folder::createFile(
    const QString& name, FileIdentity* identity, QString* error, bool* existed) const
{
    if (existed)
        *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return -1;
    }
    // O_EXCL never opens what is there, a link included.
    const int fd = openat(int(native), QFile::encodeName(name).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (existed)
            *existed = errno == EEXIST;
        *error = systemError(QStringLiteral("cannot create"), childPath(name), errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = systemError(QStringLiteral("cannot examine"), childPath(name), errno);
        ::close(fd);
        unlinkat(int(native), QFile::encodeName(name).constData(), 0);
        return -1;
    }
    if (identity)
        *identity = identityOf(info);
    return fd;
}

bool Folder::rename(const QString& from, const QString& to, QString* error) const
{
    if (!mayRename(from, to, error))
        return false;
    // renameat replaces a link at `to` itself, never its target.
    if (renameat(int(native), QFile::encodeName(from).constData(), int(native),
            QFile::encodeName(to).constData())
        != 0) {
        *error = systemError(QStringLiteral("cannot rename to"), childPath(to), errno);
        return false;
    }
    return true;
}

bool Folder::remove(const QString& name, const FileIdentity& identity) const
{
    FileIdentity found;
    const NodeKind kind = kindOf(name, &found);
    if (kind == NodeKind::Missing || found != identity)
        return false;
    // Unlinking needs no write permission on the file itself, only on this folder.
    return unlinkat(int(native), QFile::encodeName(name).constData(),
               kind == NodeKind::Directory ? AT_REMOVEDIR : 0)
        == 0;
}

void Folder::setPermissions(QFileDevice::Permissions permissions) const
{
    if (isOpen())
        fchmod(int(native), modeOf(permissions));
}

void Folder::close()
{
    if (native >= 0)
        ::close(int(native));
    native = -1;
}

} // namespace Platform
