// Folders as handles, and every name opened relative to the handle of its folder with
// NtCreateFile (RootDirectory), so no path is ever resolved again once a folder is open.
// OBJ_DONT_REPARSE, where the system has it, refuses a reparse point anywhere in a name;
// FILE_OPEN_REPARSE_POINT opens one as itself, and it is then refused by its attributes.
// Held folders are shared for reading only: while one is open nobody can rename or delete
// it, or open it for writing to turn it into a mount point.
#include "platform/folder.h"
#include "platform/platform.h"
#include "platform/win32error.h"
#include "platform/win32path.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <ntstatus.h>
#include <sddl.h>
#include <winternl.h>

#include <vector>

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

    // What a handle is: a file on a disk, a folder, or something else (a reparse point, a
    // device, a pipe).
    NodeKind kindOfHandle(HANDLE handle, FileIdentity* identity)
    {
        BY_HANDLE_FILE_INFORMATION info;
        if (!informationOf(handle, &info))
            return NodeKind::Other;
        if (identity)
            *identity = identityOf(info);
        if (GetFileType(handle) != FILE_TYPE_DISK)
            return NodeKind::Other;
        return kindOfAttributes(info.dwFileAttributes);
    }

    constexpr DWORD folderAccess
        = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
    // Held folders: others may read them, never write to them or move them away.
    constexpr ULONG folderShare = FILE_SHARE_READ;
    constexpr ULONG anyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
        PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
    using NtQueryDirectoryFileFn = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK,
        PVOID, ULONG, ULONG, BOOLEAN, PUNICODE_STRING, BOOLEAN);
    using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);
    using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    constexpr ULONG fileRenameInformation = 10;

    // ntdll is a KnownDLL: it always comes from the system folder.
    template <typename Fn> Fn fromNtdll(const char* name)
    {
        return reinterpret_cast<Fn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
    }

    DWORD win32Error(NTSTATUS status)
    {
        static const auto convert = fromNtdll<RtlNtStatusToDosErrorFn>("RtlNtStatusToDosError");
        return convert ? convert(status) : ERROR_GEN_FAILURE;
    }

    // Opens `name` (one part, or empty for the folder itself) relative to `folder`. Never
    // follows a reparse point: with OBJ_DONT_REPARSE none is gone through, and the object
    // opened is the reparse point itself, not its target.
    HANDLE openRelative(HANDLE folder, const QString& name, ACCESS_MASK access, ULONG share,
        ULONG disposition, ULONG options, DWORD* error, PSECURITY_DESCRIPTOR security = nullptr)
    {
        static const auto create = fromNtdll<NtCreateFileFn>("NtCreateFile");
        // Older systems refuse the flag as an invalid parameter; they open without it, and
        // FILE_OPEN_REPARSE_POINT still keeps the one part from being followed.
        static ULONG dontReparse = OBJ_DONT_REPARSE;
        if (!create) {
            *error = ERROR_CALL_NOT_IMPLEMENTED;
            return INVALID_HANDLE_VALUE;
        }
        UNICODE_STRING text;
        text.Buffer = const_cast<PWSTR>(wide(name));
        text.Length = USHORT(name.size() * sizeof(wchar_t));
        text.MaximumLength = text.Length;
        for (;;) {
            OBJECT_ATTRIBUTES attributes;
            InitializeObjectAttributes(
                &attributes, &text, OBJ_CASE_INSENSITIVE | dontReparse, folder, security);
            IO_STATUS_BLOCK io {};
            HANDLE handle = INVALID_HANDLE_VALUE;
            const NTSTATUS status = create(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                FILE_ATTRIBUTE_NORMAL, share, disposition,
                options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT
                    | FILE_OPEN_FOR_BACKUP_INTENT,
                nullptr, 0);
            if (status == STATUS_INVALID_PARAMETER && dontReparse) {
                dontReparse = 0;
                continue;
            }
            if (status < 0) {
                *error = win32Error(status);
                return INVALID_HANDLE_VALUE;
            }
            return handle;
        }
    }

    // A folder of its own handle, once it is known to be a real folder.
    Folder folderFrom(HANDLE handle, const QString& shown, QString* error)
    {
        FileIdentity identity;
        if (kindOfHandle(handle, &identity) != NodeKind::Directory) {
            *error = QStringLiteral("a link or file is in the way at ") + shown;
            CloseHandle(handle);
            return Folder();
        }
        return Folder::adopt(reinterpret_cast<std::intptr_t>(handle), shown, identity);
    }

    // Opens a folder by its full path: only the last part is refused as a reparse point.
    Folder openByPath(const QString& path, QString* error)
    {
        const HANDLE handle
            = CreateFileW(wide(win32LongPath(path)), folderAccess, folderShare, nullptr,
                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = win32SystemError(QStringLiteral("cannot open"), path, GetLastError());
            return Folder();
        }
        return folderFrom(handle, path, error);
    }

    // A security descriptor the Installer chose, freed with the object.
    struct Security {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        explicit Security(const wchar_t* sddl)
        {
            ConvertStringSecurityDescriptorToSecurityDescriptorW(
                sddl, SDDL_REVISION_1, &descriptor, nullptr);
        }
        ~Security() { LocalFree(descriptor); }
        Security(const Security&) = delete;
        Security& operator=(const Security&) = delete;
    };

    // Private: Administrators and SYSTEM only. Otherwise users may read and enter, nothing
    // more. Owned by Administrators, and not inherited from the folder above, which may be
    // anyone's to write (a second drive's root).
    const wchar_t* const privateFolder = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    const wchar_t* const sharedFolder
        = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

    // Adds full control for Everyone (by SID: the group's name is translated on some
    // Windows languages) to the access list of what `handle` is open on, inherited by what
    // is made in a folder. Set on the object alone: nothing below it is walked by path.
    bool grantThrough(HANDLE handle, bool folder, const QString& shown, QString* error)
    {
        PACL current = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        DWORD code = GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
            nullptr, &current, nullptr, &descriptor);
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        if (code == ERROR_SUCCESS
            && !AllocateAndInitializeSid(
                &world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
            code = GetLastError();
        PACL granted = nullptr;
        if (code == ERROR_SUCCESS) {
            EXPLICIT_ACCESSW access {};
            access.grfAccessPermissions = FILE_ALL_ACCESS;
            access.grfAccessMode = GRANT_ACCESS;
            access.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
            access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
            access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
            access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
            code = SetEntriesInAclW(1, &access, current, &granted);
        }
        SECURITY_DESCRIPTOR updated;
        if (code == ERROR_SUCCESS
            && !(InitializeSecurityDescriptor(&updated, SECURITY_DESCRIPTOR_REVISION)
                && SetSecurityDescriptorDacl(&updated, TRUE, granted, FALSE)
                // The kernel's own call sets this object's list and walks nothing below it.
                && SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, &updated)))
            code = GetLastError();
        LocalFree(granted);
        if (everyone)
            FreeSid(everyone);
        LocalFree(descriptor);
        if (code != ERROR_SUCCESS) {
            *error = win32SystemError(QStringLiteral("cannot set the permissions of"), shown, code);
            return false;
        }
        return true;
    }

    bool isTrustedOwner(PSID owner)
    {
        if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid)
            || IsWellKnownSid(owner, WinLocalSystemSid))
            return true;
        PSID installer = nullptr;
        bool trusted = false;
        // NT SERVICE\TrustedInstaller, which owns the system's own folders.
        if (ConvertStringSidToSidW(
                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
            trusted = EqualSid(owner, installer);
            LocalFree(installer);
        }
        HANDLE token = nullptr;
        if (!trusted && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            std::vector<char> buffer(256);
            DWORD size = 0;
            if (!GetTokenInformation(token, TokenUser, buffer.data(), DWORD(buffer.size()), &size)
                && size > buffer.size()) {
                buffer.resize(size);
                GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
            }
            trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
            CloseHandle(token);
        }
        return trusted;
    }

    QString accountName(PSID sid)
    {
        wchar_t name[256];
        wchar_t domain[256];
        DWORD nameSize = 256;
        DWORD domainSize = 256;
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
            return QString::fromWCharArray(domain) + QLatin1Char('\\')
                + QString::fromWCharArray(name);
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(sid, &text))
            return QStringLiteral("unknown");
        const QString shown = QString::fromWCharArray(text);
        LocalFree(text);
        return shown;
    }

    // One entry of NtQueryDirectoryFile's FileDirectoryInformation.
    struct DirectoryEntry {
        ULONG nextEntryOffset;
        ULONG fileIndex;
        LARGE_INTEGER times[4];
        LARGE_INTEGER endOfFile;
        LARGE_INTEGER allocationSize;
        ULONG fileAttributes;
        ULONG fileNameLength;
        WCHAR fileName[1];
    };
    constexpr ULONG fileDirectoryInformation = 1;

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

void allowManyOpenFolders()
{
    // A process may hold millions of handles already.
}

void copyExecutable(int, int)
{
    // A copy takes its access list from the folder it is made in.
}

Folder Folder::open(const QString& path, QString* error)
{
    QString cleaned = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (cleaned.size() > 3 && cleaned.endsWith(QLatin1Char('\\')))
        cleaned.chop(1);
    return openByPath(cleaned, error);
}

Folder Folder::openRoot(const QString& path, QStringList* parts, QString* error)
{
    const QString native = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!isAbsolutePath(native)) {
        *error = QStringLiteral("not an absolute path: ") + path;
        return Folder();
    }
    // "C:\" or "\\server\share\": the volume's root is the system's to name.
    QString root;
    QString rest;
    if (native.startsWith(QLatin1String("\\\\"))) {
        const QStringList share = native.mid(2).split(QLatin1Char('\\'));
        if (share.size() < 2 || share.at(0).isEmpty() || share.at(1).isEmpty()) {
            *error = QStringLiteral("not a share: ") + path;
            return Folder();
        }
        root = QStringLiteral("\\\\") + share.at(0) + QLatin1Char('\\') + share.at(1)
            + QLatin1Char('\\');
        rest = share.mid(2).join(QLatin1Char('\\'));
    } else {
        root = native.left(3);
        rest = native.mid(3);
    }
    *parts = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : qAsConst(*parts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            *error = QStringLiteral("a path with a \".\" or \"..\" part: ") + path;
            return Folder();
        }
    }
    return openByPath(root, error);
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
    DWORD error = 0;
    const HANDLE handle = openRelative(
        handleOf(native), name, FILE_READ_ATTRIBUTES, anyShare, FILE_OPEN, 0, &error);
    if (handle == INVALID_HANDLE_VALUE)
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
            ? NodeKind::Missing
            : NodeKind::Other; // something is there that cannot be opened
    const NodeKind kind = kindOfHandle(handle, identity);
    CloseHandle(handle);
    return kind;
}

QVector<FolderEntry> Folder::entries() const
{
    static const auto query = fromNtdll<NtQueryDirectoryFileFn>("NtQueryDirectoryFile");
    QVector<FolderEntry> found;
    if (!isOpen() || !query)
        return found;
    std::vector<char> buffer(64 * 1024);
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io {};
        const NTSTATUS status = query(handleOf(native), nullptr, nullptr, nullptr, &io,
            buffer.data(), ULONG(buffer.size()), fileDirectoryInformation, FALSE, nullptr, restart);
        if (status < 0 || status == STATUS_NO_MORE_FILES)
            break;
        for (ULONG offset = 0;;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer.data() + offset);
            const QString name = QString::fromWCharArray(
                entry->fileName, int(entry->fileNameLength / sizeof(WCHAR)));
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                found.append({ name, kindOfAttributes(entry->fileAttributes) });
            if (entry->nextEntryOffset == 0)
                break;
            offset += entry->nextEntryOffset;
        }
    }
    return found;
}

Folder Folder::makeFolder(const QString& name, bool isPrivate, QString* error, bool* existed) const
{
    if (existed)
        *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return Folder();
    }
    const Security security(isPrivate ? privateFolder : sharedFolder);
    if (!security.descriptor) {
        *error = win32SystemError(
            QStringLiteral("cannot prepare the access list for"), childPath(name), GetLastError());
        return Folder();
    }
    // FILE_CREATE fails on anything already there, a link or junction included.
    DWORD code = 0;
    const HANDLE handle = openRelative(handleOf(native), name, folderAccess, folderShare,
        FILE_CREATE, FILE_DIRECTORY_FILE, &code, security.descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        if (existed)
            *existed = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
        *error = win32SystemError(QStringLiteral("cannot create directory"), childPath(name), code);
        return Folder();
    }
    return folderFrom(handle, childPath(name), error);
}

Folder Folder::openFolder(const QString& name, QString* error) const
{
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return Folder();
    }
    DWORD code = 0;
    const HANDLE handle
        = openRelative(handleOf(native), name, folderAccess, folderShare, FILE_OPEN, 0, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = win32SystemError(QStringLiteral("cannot open"), childPath(name), code);
        return Folder();
    }
    return folderFrom(handle, childPath(name), error);
}

// Windows keeps no mode bits: the permissions are left to the folder's access list, as
// setFileMode leaves them.
int Folder::createFile(const QString& name, FileIdentity* identity, QString* error,
    bool* existed, QFileDevice::Permissions) const
{
    if (existed)
        *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return -1;
    }
    // FILE_CREATE never opens what is there, a link included.
    DWORD code = 0;
    const HANDLE handle
        = openRelative(handleOf(native), name, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        if (existed)
            *existed = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        *error = win32SystemError(QStringLiteral("cannot create"), childPath(name), code);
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

int Folder::openFile(const QString& name, FileIdentity* identity, QString* error) const
{
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return -1;
    }
    DWORD code = 0;
    const HANDLE handle = openRelative(handleOf(native), name, GENERIC_READ, FILE_SHARE_READ,
        FILE_OPEN, FILE_NON_DIRECTORY_FILE, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = win32SystemError(QStringLiteral("cannot open"), childPath(name), code);
        return -1;
    }
    if (kindOfHandle(handle, identity) != NodeKind::File) {
        *error = QStringLiteral("not a regular file: ") + childPath(name);
        CloseHandle(handle);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        *error = QStringLiteral("cannot open ") + childPath(name);
        CloseHandle(handle);
    }
    return fd;
}

bool Folder::rename(const QString& from, const QString& to, QString* error) const
{
    if (!mayRename(from, to, error))
        return false;
    // The file is opened as itself and renamed within this folder by its handle; a link at
    // `to` is replaced itself, never its target.
    DWORD code = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    retryWhileHeld([&] {
        handle = openRelative(
            handleOf(native), from, DELETE | FILE_READ_ATTRIBUTES, anyShare, FILE_OPEN, 0, &code);
        SetLastError(code);
        return handle != INVALID_HANDLE_VALUE;
    });
    if (handle == INVALID_HANDLE_VALUE) {
        *error = win32SystemError(QStringLiteral("cannot open"), childPath(from), code);
        return false;
    }
    // Renamed relative to this folder's handle: the new name is never resolved by path.
    static const auto setInformation = fromNtdll<NtSetInformationFileFn>("NtSetInformationFile");
    const int nameBytes = int(to.size() * sizeof(wchar_t));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = handleOf(native);
    rename->FileNameLength = DWORD(nameBytes);
    memcpy(rename->FileName, wide(to), nameBytes);
    const bool renamed = setInformation && retryWhileHeld([&] {
        IO_STATUS_BLOCK io {};
        const NTSTATUS status
            = setInformation(handle, &io, rename, ULONG(buffer.size()), fileRenameInformation);
        SetLastError(status < 0 ? win32Error(status) : ERROR_SUCCESS);
        return status >= 0;
    });
    code = GetLastError();
    CloseHandle(handle);
    if (!renamed)
        *error = win32SystemError(QStringLiteral("cannot rename to"), childPath(to), code);
    return renamed;
}

bool Folder::remove(const QString& name, const FileIdentity& identity) const
{
    if (!accepts(name))
        return false;
    // Opened as itself with the right to delete it, checked, and deleted through the
    // same handle: nothing can be swapped in between.
    HANDLE handle = INVALID_HANDLE_VALUE;
    retryWhileHeld([&] {
        DWORD code = 0;
        handle = openRelative(handleOf(native), name,
            DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, anyShare, FILE_OPEN, 0, &code);
        SetLastError(code);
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

bool Folder::grantEveryone(QString* error) const
{
    if (!isOpen()) {
        *error = QStringLiteral("no folder to grant");
        return false;
    }
    // The same folder again, by its handle and an empty name, with the right to change its
    // access list.
    DWORD code = 0;
    const HANDLE handle = openRelative(handleOf(native), QString(), READ_CONTROL | WRITE_DAC,
        anyShare, FILE_OPEN, FILE_DIRECTORY_FILE, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = win32SystemError(QStringLiteral("cannot open"), folderPath, code);
        return false;
    }
    const bool ok = grantThrough(handle, true, folderPath, error);
    CloseHandle(handle);
    return ok;
}

bool Folder::grantEntry(const QString& name, NodeKind listed, Folder* folder, QString* error) const
{
    if (listed == NodeKind::Missing)
        listed = kindOf(name);
    if (listed != NodeKind::File && listed != NodeKind::Directory)
        return true;
    if (!accepts(name)) {
        *error = QStringLiteral("not a file name: ") + name;
        return false;
    }
    // A folder is held as every folder of a walk is, and granted once what is in it is.
    const bool isFolder = listed == NodeKind::Directory;
    DWORD code = 0;
    const HANDLE handle = isFolder
        ? openRelative(handleOf(native), name, folderAccess, folderShare, FILE_OPEN, 0, &code)
        : openRelative(handleOf(native), name, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
            anyShare, FILE_OPEN, 0, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return true;
        *error = win32SystemError(QStringLiteral("cannot open"), childPath(name), code);
        return false;
    }
    FileIdentity identity;
    if (kindOfHandle(handle, &identity) != listed) {
        *error = QStringLiteral("changed while its permissions were set: ") + childPath(name);
        CloseHandle(handle);
        return false;
    }
    if (isFolder) {
        *folder = Folder::adopt(reinterpret_cast<std::intptr_t>(handle), childPath(name), identity);
        return true;
    }
    const bool ok = grantThrough(handle, false, childPath(name), error);
    CloseHandle(handle);
    return ok;
}

bool Folder::isOwnedBySystem(QString* owner) const
{
    PSID sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!isOpen()
        || GetSecurityInfo(handleOf(native), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid,
               nullptr, nullptr, nullptr, &descriptor)
            != ERROR_SUCCESS) {
        *owner = QStringLiteral("unknown");
        return false;
    }
    const bool trusted = isTrustedOwner(sid);
    if (!trusted)
        *owner = accountName(sid);
    LocalFree(descriptor);
    return trusted;
}

void Folder::close()
{
    if (native != -1)
        CloseHandle(handleOf(native));
    native = -1;
}

} // namespace Platform
