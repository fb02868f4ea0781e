// Folders as directory descriptors: every name is resolved relative to one with
// the *at() calls, and O_NOFOLLOW / AT_SYMLINK_NOFOLLOW keep links from being
// followed.
#include "platform/filemode.h"
#include "platform/folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Platform
{

namespace
{

    // Builds messages such as "cannot open /a/b: " followed by the system's text for the error;
    // strerror gives that text in the locale's encoding, so it is decoded with fromLocal8Bit.
    QString systemError(const QString& what, const QString& path, int error)
    {
        return what + QLatin1Char(' ') + path + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(error));
    }

    // The node's kind, owner and identity in one call. An inode number is handed out again
    // as soon as its file is removed (the next file made nearby gets it), so a file made
    // later in the same place would pass for one of ours by number alone: the birth time,
    // where the file system keeps one, tells the two apart.
    bool statNode(int fd, const char* name, int flags, struct stat* info, FileIdentity* identity)
    {
        struct statx node;
        // One statx call answers kind, mode, owner, inode, size and birth time together.
        // AT_STATX_SYNC_AS_STAT makes it sync with the server exactly as plain stat would, and it
        // returns false with errno set on any failure.
        if (statx(fd, name, flags | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_BTIME, &node)
            != 0)
            return false;
        *info = {};
        // Only the fields copied here are filled; the rest of info stays zero. Callers must not
        // read st_gid, st_nlink or the times from a result of this function.
        info->st_mode = node.stx_mode;
        info->st_uid = node.stx_uid;
        info->st_ino = node.stx_ino;
        info->st_size = off_t(node.stx_size);
        // statx reports the device as a major and minor pair; makedev folds them into one dev_t,
        // which becomes the identity's volume.
        info->st_dev = makedev(node.stx_dev_major, node.stx_dev_minor);
        if (identity) {
            identity->volume = std::uint64_t(info->st_dev);
            identity->index = std::uint64_t(node.stx_ino);
            // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007. It is 0 when the file
            // system returned no birth time, so identities there match on volume and inode alone.
            identity->birth = (node.stx_mask & STATX_BTIME)
                ? std::uint64_t(node.stx_btime.tv_sec) * 1000000000u + node.stx_btime.tv_nsec
                : 0;
        }
        return true;
    }

    bool statOpen(int fd, struct stat* info, FileIdentity* identity)
    {
        // An empty name with AT_EMPTY_PATH examines the open descriptor itself, so the answer
        // describes exactly what was opened, not whatever the name points to now.
        return statNode(fd, "", AT_EMPTY_PATH, info, identity);
    }

    NodeKind nodeKindOf(const struct stat& info)
    {
        // FIFOs, sockets and device nodes all fall through to Other.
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
        // Maps each Qt permission flag to its mode bit. For example,
        // ReadOwner|WriteOwner|ReadGroup gives 0640, and no flags at all give 0.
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
        // O_NOFOLLOW refuses a link only in the last part of name. For a relative name from a
        // parent folder, that is the whole of the name.
        const int fd = openat(dirfd, QFile::encodeName(name).constData(),
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Opening a link fails with ELOOP, and anything that is not a directory fails with
        // ENOTDIR; both are reported as something in the way rather than as a system error.
        if (fd < 0) {
            *error = errno == ELOOP || errno == ENOTDIR
                ? QStringLiteral("a link or special file is in the way at ") + shown
                : systemError(QStringLiteral("cannot open"), shown, errno);
            return Folder();
        }
        struct stat info;
        FileIdentity identity;
        // If the new descriptor cannot be examined, it is closed here, because no Folder takes it
        // over.
        if (!statOpen(fd, &info, &identity)) {
            *error = systemError(QStringLiteral("cannot examine"), shown, errno);
            ::close(fd);
            return Folder();
        }
        // From here the Folder owns fd. shown is the text used both in error messages and as the
        // folder's path for childPath.
        return Folder::adopt(fd, shown, identity);
    }

} // namespace

bool isPathTooLong(const QString& path)
{
    // The measure is the encoded byte length, not the count of characters. ">=" leaves room for
    // the terminating zero byte that PATH_MAX includes.
    return QFile::encodeName(path).size() >= PATH_MAX;
}

void presizeFile(int fd, std::uint64_t size)
{
    // Measured on ext4: a small file gains nothing from it and pays a system call; a large
    // one gets its blocks reserved in one go. ftruncate alone only makes the file sparse.
    constexpr std::uint64_t worthIt = 1024 * 1024;
    // Files under 1 MiB are skipped. The upper bound keeps the size within the signed off_t. Mode
    // 0 both reserves the blocks and sets the file's length. A failure is ignored, since the file
    // can still grow by writing.
    if (size >= worthIt && size <= std::uint64_t(INT64_MAX))
        fallocate(fd, 0, 0, off_t(size));
}

void setFileMode(int fd, QFileDevice::Permissions permissions)
{
    // The result of fchmod is ignored; on failure the file keeps the mode it was created with.
    fchmod(fd, modeOf(permissions));
}

void allowManyOpenFolders()
{
    struct rlimit files;
    // Each open Folder holds one descriptor, so the soft limit is raised to the hard limit, and
    // only when it is lower. Failures leave the limit unchanged.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

void copyExecutable(int from, int to)
{
    struct stat info;
    // The source's execute bits collapse to one of two modes. For example, 0700 or 0711 gives
    // 0755, and 0600 gives 0644. Nothing is changed if the source cannot be examined.
    if (fstat(from, &info) == 0)
        fchmod(to, (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? 0755 : 0644);
}

Folder Folder::openRoot(const QString& path, QStringList* parts, QString* error)
{
    // Only paths starting with '/' are accepted; relative paths would depend on the current
    // directory.
    if (!path.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("not an absolute path: ") + path;
        return Folder();
    }
    *parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : qAsConst(*parts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            *error = QStringLiteral("a path with a \".\" or \"..\" part: ") + path;
            return Folder();
        }
    }
    // Only "/" is opened here. The caller walks parts one folder at a time with openFolder, so no
    // link along the path is followed.
    return openDirectory(AT_FDCWD, QStringLiteral("/"), QStringLiteral("/"), error);
}

Folder Folder::open(const QString& path, QString* error)
{
    QString cleaned = path;
    // Trailing slashes are removed but a lone "/" is kept: "/x//" becomes "/x". Only the last part
    // of this path is protected from being a link.
    while (cleaned.size() > 1 && cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    return openDirectory(AT_FDCWD, cleaned, cleaned, error);
}

QString Folder::childPath(const QString& name) const
{
    // Avoids a double slash under the root: "/" with "a" gives "/a", and "/x" with "a" gives
    // "/x/a".
    if (folderPath == QLatin1String("/"))
        return folderPath + name;
    return folderPath + QLatin1Char('/') + name;
}

NodeKind Folder::kindOf(const QString& name, FileIdentity* identity) const
{
    struct stat info;
    // Any failure maps to Missing: a rejected name, a name that is absent, or a name that cannot
    // be examined. A link is reported as Link, never as its target.
    if (!accepts(name)
        || !statNode(
            int(native), QFile::encodeName(name).constData(), AT_SYMLINK_NOFOLLOW, &info, identity))
        return NodeKind::Missing;
    return nodeKindOf(info);
}

QVector<FolderEntry> Folder::entries() const
{
    QVector<FolderEntry> found;
    if (!isOpen())
        return found;
    // The descriptor is duplicated because closedir closes the descriptor it was given. The copy
    // is what is closed, and native stays open.
    const int copy = fcntl(int(native), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return found;
    // On success the DIR takes ownership of copy. Only when fdopendir fails must copy be closed
    // here.
    DIR* dir = fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return found;
    }
    // The duplicate shares its read position with native, so a previous listing would leave it at
    // the end. Rewinding makes every call list from the start.
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        NodeKind kind = NodeKind::Other;
        switch (entry->d_type) {
        case DT_REG:
            kind = NodeKind::File;
            break;
        case DT_DIR:
            kind = NodeKind::Directory;
            break;
        case DT_LNK:
            kind = NodeKind::Link;
            break;
        // DT_UNKNOWN is reported as Missing on purpose: file systems that do not fill d_type leave
        // the kind to be found later, and grantEntry then asks kindOf.
        case DT_UNKNOWN:
            kind = NodeKind::Missing;
            break;
        default:
            break;
        }
        found.append({ name, kind });
    }
    closedir(dir);
    return found;
}

Folder Folder::makeFolder(
    const QString& name, FolderAccess access, QString* error, bool* existed) const
{
    if (existed)
        *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return Folder();
    }
    struct stat parent;
    // For UserOwned, the parent's owner, group and mode are read before anything is made; they are
    // handed to the new folder further down.
    if (access == FolderAccess::UserOwned && fstat(int(native), &parent) != 0) {
        *error = systemError(QStringLiteral("cannot examine"), folderPath, errno);
        return Folder();
    }
    const QByteArray encoded = QFile::encodeName(name);
    // The umask may remove further bits from 0700 or 0755. mkdirat fails on anything already at
    // the name, including a link.
    if (mkdirat(int(native), encoded.constData(), access == FolderAccess::Private ? 0700 : 0755)
        != 0) {
        // existed is set only when creation fails. A caller can tell "already there" apart from
        // other errors, and on success it stays false.
        if (existed)
            *existed = errno == EEXIST;
        *error = systemError(QStringLiteral("cannot create directory"), childPath(name), errno);
        return Folder();
    }
    // The folder just made is opened again by name through openFolder, which refuses a link that
    // took its place in between.
    Folder made = openFolder(name, error);
    // Made on a user's behalf: theirs, as everything else in their profile is.
    if (made.isOpen() && access == FolderAccess::UserOwned
        && (fchown(int(made.native), parent.st_uid, parent.st_gid) != 0
            || fchmod(int(made.native), parent.st_mode & 07777) != 0)) {
        *error = systemError(QStringLiteral("cannot hand over"), childPath(name), errno);
        return Folder();
    }
    return made;
}

void Folder::giveOwnerTo(int fd) const
{
    struct stat folder;
    if (isOpen() && fstat(int(native), &folder) == 0 && fchown(fd, folder.st_uid, folder.st_gid))
        return; // a file the user cannot write to is the worst that follows
}

bool Folder::renameNew(const QString& from, const QString& to, QString* error, bool* existed) const
{
    *existed = false;
    // mayRename runs first, and nothing is touched if it refuses.
    if (!mayRename(from, to, error))
        return false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the kernel refuse, with EEXIST, any existing target.
    int result = renameat2(
        int(native), source.constData(), int(native), target.constData(), RENAME_NOREPLACE);
    // A file system without the flag: a look first, which only a process that may write
    // to this folder could race.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // errno is set by hand so that the code after this block reports the name as taken, just
        // as RENAME_NOREPLACE would.
        if (kindOf(to) != NodeKind::Missing) {
            errno = EEXIST;
        } else {
            result = renameat(int(native), source.constData(), int(native), target.constData());
        }
    }
    // existed is true only when the target was taken, whether the kernel or the fallback check
    // found it.
    if (result == 0)
        return true;
    *existed = errno == EEXIST;
    *error = systemError(QStringLiteral("cannot rename to"), childPath(to), errno);
    return false;
}

bool Folder::makeLink(const QString& name, const QString& target, QString* error) const
{
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return false;
    }
    // The target text is stored as given and not checked. symlinkat fails if anything already
    // exists at name.
    if (symlinkat(
            QFile::encodeName(target).constData(), int(native), QFile::encodeName(name).constData())
        == 0)
        return true;
    *error = systemError(QStringLiteral("cannot make"), childPath(name), errno);
    return false;
}

QString Folder::accessText() const
{
    struct stat info;
    if (!isOpen() || fstat(int(native), &info) != 0)
        return QString();
    // The permission bits are returned in octal text, so mode 0755 gives "755", which
    // restoreAccess parses back.
    return QString::number(info.st_mode & 07777, 8);
}

bool Folder::restoreAccess(const QString& text, QString* error) const
{
    bool ok = false;
    // The text is parsed in base 8, and only the low 12 bits are applied. Text that is not octal
    // makes ok false, and the error message carries whatever errno holds.
    const mode_t mode = mode_t(text.toUInt(&ok, 8));
    if (ok && isOpen() && fchmod(int(native), mode & 07777) == 0)
        return true;
    *error = systemError(QStringLiteral("cannot set the permissions of"), folderPath, errno);
    return false;
}

std::uint64_t Folder::lastWritten(const QString& name) const
{
    struct statx node;
    if (!accepts(name)
        || statx(int(native), QFile::encodeName(name).constData(), AT_SYMLINK_NOFOLLOW, STATX_MTIME,
               &node)
            != 0)
        return 0;
    // The time is in nanoseconds since the epoch; 0 means the name was rejected or could not be
    // examined. A link's own time is used, not its target's.
    return std::uint64_t(node.stx_mtime.tv_sec) * 1000000000u + node.stx_mtime.tv_nsec;
}

Folder Folder::openFolder(const QString& name, QString* error) const
{
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return Folder();
    }
    // The name is opened relative to this folder's descriptor, so a rename of any folder above
    // cannot redirect it.
    return openDirectory(int(native), name, childPath(name), error);
}

bool Folder::adminLinkTarget(
    const QString& name, QString* target, QString* error, bool* unsafe) const
{
    *unsafe = false;
    const QByteArray encoded = QFile::encodeName(name);
    struct stat link {
    };
    struct stat folder {
    };
    char text[PATH_MAX];
    ssize_t length = -1;
    // Any failure in the chain is one error: a rejected name, a name that is not a link, the
    // folder not being examinable, or an empty or unreadable link. readlinkat does not terminate
    // the text, so its length is kept and one byte is held back.
    if (!accepts(name) || fstatat(int(native), encoded.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISLNK(link.st_mode) || fstat(int(native), &folder) != 0
        || (length = readlinkat(int(native), encoded.constData(), text, sizeof text - 1)) <= 0) {
        *error = QStringLiteral("cannot read the link ") + childPath(name);
        return false;
    }
    // Root and the running user's effective id count as administrators. Both the link and its
    // folder must belong to one of them.
    const auto administrator = [](uid_t uid) { return uid == 0 || uid == geteuid(); };
    // A folder writable by group or others lets them plant the link, unless the sticky bit is set.
    // For example, 0777 is refused, while 01777 owned by root is accepted.
    if (!administrator(link.st_uid) || !administrator(folder.st_uid)
        || ((folder.st_mode & 022) != 0 && (folder.st_mode & S_ISVTX) == 0)) {
        *unsafe = true;
        *error = QStringLiteral("a link another user could have made: ") + childPath(name);
        return false;
    }
    // A relative target is read against this folder. With folderPath "/opt/a", a target of "../b"
    // becomes "/opt/b" after cleanPath.
    const QString spelled = QFile::decodeName(QByteArray(text, int(length)));
    *target = QDir::cleanPath(
        spelled.startsWith(QLatin1Char('/')) ? spelled : folderPath + QLatin1Char('/') + spelled);
    return true;
}

int Folder::createPrivateFile(const QString& name, QString* error, bool* existed) const
{
    *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return -1;
    }
    // O_EXCL fails on anything at the name, a dangling link included.
    const int fd = ::openat(int(native), QFile::encodeName(name).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // On failure, existed reports only EEXIST. The mode 0600 can lose bits to the umask but never
    // gain any.
    if (fd < 0) {
        *existed = errno == EEXIST;
        *error = systemError(QStringLiteral("cannot create"), childPath(name), errno);
    }
    return fd;
}

int Folder::openOwnFileForAppend(const QString& name, QString* error, bool* missing) const
{
    *missing = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return -1;
    }
    // Non-blocking, so that a FIFO without a reader fails instead of waiting for one.
    const int fd = ::openat(int(native), QFile::encodeName(name).constData(),
        O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *error = errno == ELOOP
            ? QStringLiteral("refused, a link: ") + childPath(name)
            : systemError(QStringLiteral("cannot open"), childPath(name), errno);
        return -1;
    }
    struct stat info {
    };
    // Checked on the open descriptor, not the name. The entry must be a regular file, owned by the
    // effective user, with one hard link, so that no second name elsewhere shares the data.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()
        || info.st_nlink != 1) {
        *error = QStringLiteral("refused, not a file of this user's own with one name: ")
            + childPath(name);
        ::close(fd);
        return -1;
    }
    // This drops O_NONBLOCK. F_SETFL ignores the access mode bits, so O_APPEND is the one status
    // flag left set.
    fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return fd;
}

int Folder::createFile(const QString& name, FileIdentity* identity, QString* error, bool* existed,
    QFileDevice::Permissions permissions) const
{
    if (existed)
        *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return -1;
    }
    // With no permissions given, 0666 goes to openat and the umask decides the result. With
    // permissions given, their exact mode is applied just below.
    const mode_t mode = modeOf(permissions);
    // O_EXCL never opens what is there, a link included.
    const int fd = openat(int(native), QFile::encodeName(name).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions ? mode : 0666);
    if (fd < 0) {
        if (existed)
            *existed = errno == EEXIST;
        *error = systemError(QStringLiteral("cannot create"), childPath(name), errno);
        return -1;
    }
    struct stat info;
    // The file was created by this call, so if it cannot be examined it is closed and its name
    // removed; the caller gets -1 and no file is left behind.
    if (!statOpen(fd, &info, identity)) {
        *error = systemError(QStringLiteral("cannot examine"), childPath(name), errno);
        ::close(fd);
        unlinkat(int(native), QFile::encodeName(name).constData(), 0);
        return -1;
    }
    // The umask may have taken bits away.
    if (permissions && (info.st_mode & 07777) != mode)
        fchmod(fd, mode);
    return fd;
}

int Folder::openFile(const QString& name, FileIdentity* identity, QString* error) const
{
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return -1;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = openat(int(native), QFile::encodeName(name).constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ELOOP
            ? QStringLiteral("a link is in the way at ") + childPath(name)
            : systemError(QStringLiteral("cannot open"), childPath(name), errno);
        return -1;
    }
    struct stat info;
    // The kind is checked on the descriptor, so a FIFO or device opened here is closed and
    // refused.
    if (!statOpen(fd, &info, identity) || !S_ISREG(info.st_mode)) {
        *error = QStringLiteral("not a regular file: ") + childPath(name);
        ::close(fd);
        return -1;
    }
    // Once the entry is known to be a regular file, blocking reads are restored for the caller.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
    // The entry is removed only if its volume, inode and birth time still match the identity
    // recorded when it was made. Otherwise it is left alone and false is returned.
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

namespace
{

    // Read and write for everyone, and for a folder the right to enter it; as the
    // permission tool gives them. `current` is the mode the open `fd` has now.
    bool grantOn(int fd, mode_t current, const QString& shown, QString* error)
    {
        // A set-user-id or set-group-id bit would run the file as its owner, the Installer's
        // account, for whoever starts it.
        mode_t mode = current & 07777 & ~mode_t(S_ISUID | S_ISGID);
        // Read and write bits are added to whatever is left. For example, a file at 0600 becomes
        // 0666, a folder at 0700 becomes 0777, and a file at 04755 becomes 0777 with the
        // set-user-id bit dropped.
        mode |= S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
        if (S_ISDIR(current))
            mode |= S_IXUSR | S_IXGRP | S_IXOTH;
        // When nothing would change, no fchmod is made, so entries that already match need no
        // permission to change their mode.
        if (mode == (current & 07777))
            return true;
        if (fchmod(fd, mode) != 0) {
            *error = systemError(QStringLiteral("cannot set the permissions of"), shown, errno);
            return false;
        }
        return true;
    }

} // namespace

bool Folder::grantEveryone(QString* error) const
{
    if (!isOpen()) {
        *error = QStringLiteral("no folder to grant");
        return false;
    }
    struct stat info;
    if (fstat(int(native), &info) != 0) {
        *error = systemError(QStringLiteral("cannot examine"), folderPath, errno);
        return false;
    }
    return grantOn(int(native), info.st_mode, folderPath, error);
}

bool Folder::grantEntry(const QString& name, NodeKind listed, Folder* folder, QString* error) const
{
    // Missing here means the listing could not tell the kind, for example d_type was DT_UNKNOWN.
    // The name is examined to find out.
    if (listed == NodeKind::Missing)
        listed = kindOf(name);
    // Links and special files are passed over and count as success.
    if (listed != NodeKind::File && listed != NodeKind::Directory)
        return true;
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return false;
    }
    // Kind, identity and mode come from the descriptor: what is changed is what was opened.
    const int fd = openat(int(native), QFile::encodeName(name).constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // An entry removed since it was listed is not an error.
    if (fd < 0 && errno == ENOENT)
        return true;
    struct stat info;
    FileIdentity identity;
    // The descriptor must still be of the kind that was listed; a file swapped for a folder, or
    // the reverse, stops the walk with an error.
    if (fd < 0 || !statOpen(fd, &info, &identity) || nodeKindOf(info) != listed) {
        *error = QStringLiteral("changed while its permissions were set: ") + childPath(name);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // A folder is not granted here. It is handed to the caller as an open Folder, through the same
    // descriptor, so the caller can continue the walk inside it.
    if (listed == NodeKind::Directory) {
        *folder = Folder::adopt(fd, childPath(name), identity);
        return true;
    }
    const bool ok = grantOn(fd, info.st_mode, childPath(name), error);
    ::close(fd);
    return ok;
}

bool Folder::isOwnedBySystem(QString* owner) const
{
    struct stat info;
    if (!isOpen() || fstat(int(native), &info) != 0) {
        *owner = QStringLiteral("unknown");
        return false;
    }
    // Root or the running user counts as the system, and then owner is left untouched. Any other
    // owner is named by account, or as "uid N" when the id has no account.
    if (info.st_uid == 0 || info.st_uid == geteuid())
        return true;
    const passwd* account = getpwuid(info.st_uid);
    *owner = account ? QString::fromLocal8Bit(account->pw_name)
                     : QStringLiteral("uid %1").arg(info.st_uid);
    return false;
}

void Folder::close()
{
    if (native >= 0)
        ::close(int(native));
    // native is reset even when it was already closed, so a second close does nothing.
    native = -1;
}

} // namespace Platform
