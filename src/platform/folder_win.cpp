// Folders as handles opened with FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link,
// junction or mount point is opened as itself and refused, never gone through.
// A folder handle is opened without FILE_SHARE_DELETE, so while it is open nobody
// can rename the folder away or put a junction in its place. Paths are given to
// Win32 in their "\\?\" form, so long paths work too.
#include "platform/folder.h"
#include "platform/platform.h"
#include "platform/win32path.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>

namespace Platform
{

namespace
{

    HANDLE handleOf(std::intptr_t native)
    {
        return reinterpret_cast<HANDLE>(native);
    }

    const wchar_t* wide(const QString& text)
    {
        return reinterpret_cast<const wchar_t*>(text.utf16());
    }

    QString systemError(const QString& what, const QString& path, DWORD error)
    {
        wchar_t* text = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        const QString message = text ? QString::fromWCharArray(text).trimmed()
                                     : QStringLiteral("error %1").arg(error);
        LocalFree(text);
        return what + QLatin1Char(' ') + path + QStringLiteral(": ") + message;
    }

    bool informationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info)
    {
        return GetFileInformationByHandle(handle, info) != 0;
    }

    FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
    {
        FileIdentity identity;
        identity.volume = info.dwVolumeSerialNumber;
        identity.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return identity;
    }

    NodeKind kindOfAttributes(DWORD attributes)
    {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return NodeKind::Link;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return NodeKind::Directory;
        if (attributes & FILE_ATTRIBUTE_DEVICE)
            return NodeKind::Other;
        return NodeKind::File;
    }

    constexpr DWORD folderAccess
        = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

    // Opens a folder as itself; anything but a real folder is refused.
    HANDLE openFolderHandle(const QString& path, FileIdentity* identity, QString* error)
    {
        const HANDLE handle = CreateFileW(wide(win32LongPath(path)), folderAccess,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = systemError(QStringLiteral("cannot open"), path, GetLastError());
            return INVALID_HANDLE_VALUE;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!informationOf(handle, &info)
            || kindOfAttributes(info.dwFileAttributes) != NodeKind::Directory) {
            *error = QStringLiteral("a link or file is in the way at ") + path;
            CloseHandle(handle);
            return INVALID_HANDLE_VALUE;
        }
        *identity = identityOf(info);
        return handle;
    }

    // Administrators and SYSTEM only, not inherited from the folder above.
    struct PrivateSecurity {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        SECURITY_ATTRIBUTES attributes {};
        PrivateSecurity()
        {
            if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
                    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &descriptor,
                    nullptr)) {
                attributes.nLength = sizeof(attributes);
                attributes.lpSecurityDescriptor = descriptor;
                attributes.bInheritHandle = FALSE;
            }
        }
        ~PrivateSecurity() { LocalFree(descriptor); }
        SECURITY_ATTRIBUTES* get() { return descriptor ? &attributes : nullptr; }
    };

} // namespace

bool isPathTooLong(const QString& path)
{
    constexpr int longestPath = 32767;
    return win32LongPath(path).size() >= longestPath;
}

void presizeFile(int fd, std::uint64_t size)
{
    // The file system then finds room for the whole file at once instead of growing it
    // write by write.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || size == 0 || size > std::uint64_t(INT64_MAX))
        return;
    FILE_END_OF_FILE_INFO end {};
    end.EndOfFile.QuadPart = LONGLONG(size);
    SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof(end));
}

Folder Folder::open(const QString& path, QString* error)
{
    Folder folder;
    QString cleaned = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (cleaned.size() > 3 && cleaned.endsWith(QLatin1Char('\\')))
        cleaned.chop(1);
    const HANDLE handle = openFolderHandle(cleaned, &folder.id, error);
    if (handle == INVALID_HANDLE_VALUE)
        return folder;
    folder.native = reinterpret_cast<std::intptr_t>(handle);
    folder.folderPath = cleaned;
    return folder;
}

QString Folder::childPath(const QString& name) const
{
    if (folderPath.endsWith(QLatin1Char('\\')))
        return folderPath + name;
    return folderPath + QLatin1Char('\\') + name;
}

NodeKind Folder::kindOf(const QString& name, FileIdentity* identity) const
{
    if (!accepts(name))
        return NodeKind::Missing;
    const HANDLE handle = CreateFileW(wide(win32LongPath(childPath(name))), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return NodeKind::Missing;
        // Something is there that cannot be opened; fall back to its attributes.
        const DWORD attributes = GetFileAttributesW(wide(win32LongPath(childPath(name))));
        return attributes == INVALID_FILE_ATTRIBUTES ? NodeKind::Other
                                                     : kindOfAttributes(attributes);
    }
    BY_HANDLE_FILE_INFORMATION info;
    NodeKind kind = NodeKind::Other;
    if (informationOf(handle, &info)) {
        kind = kindOfAttributes(info.dwFileAttributes);
        if (GetFileType(handle) != FILE_TYPE_DISK)
            kind = NodeKind::Other;
        if (identity)
            *identity = identityOf(info);
    }
    CloseHandle(handle);
    return kind;
}

QStringList Folder::entryNames() const
{
    QStringList names;
    if (!isOpen())
        return names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(wide(win32LongPath(childPath(QStringLiteral("*")))),
        FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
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
    PrivateSecurity security;
    if (isPrivate && !security.get()) {
        *error = systemError(
            QStringLiteral("cannot prepare the access list for"), childPath(name), GetLastError());
        return Folder();
    }
    // Fails on anything already there, a link or junction included.
    if (!CreateDirectoryW(
            wide(win32LongPath(childPath(name))), isPrivate ? security.get() : nullptr)) {
        const DWORD code = GetLastError();
        if (existed)
            *existed = code == ERROR_ALREADY_EXISTS;
        *error = systemError(QStringLiteral("cannot create directory"), childPath(name), code);
        return Folder();
    }
    return openFolder(name, error);
}

Folder Folder::openFolder(const QString& name, QString* error) const
{
    Folder folder;
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return folder;
    }
    const HANDLE handle = openFolderHandle(childPath(name), &folder.id, error);
    if (handle == INVALID_HANDLE_VALUE)
        return folder;
    folder.native = reinterpret_cast<std::intptr_t>(handle);
    folder.folderPath = childPath(name);
    return folder;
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
    // CREATE_NEW never opens what is there, a link included.
    const HANDLE handle
        = CreateFileW(wide(win32LongPath(childPath(name))), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (existed)
            *existed = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        *error = systemError(QStringLiteral("cannot create"), childPath(name), code);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (identity && informationOf(handle, &info))
        *identity = identityOf(info);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        *error = QStringLiteral("cannot create ") + childPath(name);
        FILE_DISPOSITION_INFO dispose { TRUE };
        SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof(dispose));
        CloseHandle(handle);
        return -1;
    }
    return fd;
}

bool Folder::rename(const QString& from, const QString& to, QString* error) const
{
    if (!mayRename(from, to, error))
        return false;
    // Replacing a link replaces the link itself, never its target.
    if (!retryWhileHeld([&] {
            return MoveFileExW(wide(win32LongPath(childPath(from))),
                       wide(win32LongPath(childPath(to))), MOVEFILE_REPLACE_EXISTING)
                != 0;
        })) {
        *error = systemError(QStringLiteral("cannot rename to"), childPath(to), GetLastError());
        return false;
    }
    return true;
}

bool Folder::remove(const QString& name, const FileIdentity& identity) const
{
    if (!accepts(name))
        return false;
    // Opened as itself with the right to delete it, checked, and deleted through the
    // same handle: nothing can be swapped in between.
    HANDLE handle = INVALID_HANDLE_VALUE;
    retryWhileHeld([&] {
        handle = CreateFileW(wide(win32LongPath(childPath(name))),
            DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool removed = false;
    if (informationOf(handle, &info) && identityOf(info) == identity) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            FILE_BASIC_INFO basic {};
            const DWORD rest = info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
            basic.FileAttributes = rest ? rest : FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic));
        }
        FILE_DISPOSITION_INFO dispose { TRUE };
        removed = SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof(dispose))
            != 0;
    }
    CloseHandle(handle);
    return removed;
}

void Folder::setPermissions(QFileDevice::Permissions) const
{
    // Folders have no mode bits on Windows; their access lists are set where they are made.
}

void Folder::close()
{
    if (native != -1)
        CloseHandle(handleOf(native));
    native = -1;
}

} // namespace Platform
