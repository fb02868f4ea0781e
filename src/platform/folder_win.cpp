// Folders as handles, and every name opened relative to the handle of its folder with
// NtCreateFile (RootDirectory), so no path is ever resolved again once a folder is open.
// OBJ_DONT_REPARSE, where the system has it, refuses a reparse point anywhere in a name;
// FILE_OPEN_REPARSE_POINT opens one as itself, and it is then refused by its attributes.
// Held folders are shared for reading only: while one is open nobody can rename or delete
// it, or open it for writing to turn it into a mount point.
#include "platform/folder.h"

#include "platform/platform.h"
#include "platform/trustedaccount_win.h"
#include "platform/win32error.h"
#include "platform/win32path.h"
#include <QDir>
#include <QFile>

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <ntstatus.h>
#include <sddl.h>
#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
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

    // FAT and exFAT number a file by its slot in its folder, handed to the next file made
    // there: only the creation time tells the two apart. NTFS numbers carry a sequence
    // number and ReFS ids are never handed out again; there the creation time, which any
    // writer of the file's attributes may change (and Wine moves as a folder fills), is
    // left out. Asked once per volume.
    bool numbersBySlot(HANDLE handle, DWORD volume)
    {
        static std::mutex lock;
        static std::map<DWORD, bool> known;
        const std::lock_guard<std::mutex> locked(lock);
        const auto found = known.find(volume);
        if (found != known.end())
            return found->second;
        wchar_t system[MAX_PATH + 1] = {};
        const bool bySlot = GetVolumeInformationByHandleW(
                                handle, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH)
            && (std::wcsncmp(system, L"FAT", 3) == 0 || std::wcscmp(system, L"exFAT") == 0);
        known.emplace(volume, bySlot);
        return bySlot;
    }

    // The 64-bit volume serial number and the 128-bit file id where the system has them
    // (ReFS ids do not fit the 64-bit index), with the creation time where file numbers are
    // slots.
    FileIdentity identityOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info)
    {
        FileIdentity identity = identityOf(info);
        FILE_ID_INFO full {};
        if (GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof(full))) {
            identity.volume = full.VolumeSerialNumber;
            std::memcpy(&identity.index, full.FileId.Identifier, 8);
            std::memcpy(&identity.indexHigh, full.FileId.Identifier + 8, 8);
        }
        if (numbersBySlot(handle, info.dwVolumeSerialNumber))
            identity.birth = (std::uint64_t(info.ftCreationTime.dwHighDateTime) << 32)
                | info.ftCreationTime.dwLowDateTime;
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
            *identity = identityOf(handle, info);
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

    NTSTATUS createRelative(HANDLE folder, const QString& name, ULONG flags, ACCESS_MASK access,
        ULONG share, ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security,
        HANDLE* handle)
    {
        static const auto create = fromNtdll<NtCreateFileFn>("NtCreateFile");
        if (!create)
            return STATUS_NOT_IMPLEMENTED;
        UNICODE_STRING text;
        text.Buffer = const_cast<PWSTR>(wide(name));
        text.Length = USHORT(name.size() * sizeof(wchar_t));
        text.MaximumLength = text.Length;
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(
            &attributes, &text, OBJ_CASE_INSENSITIVE | flags, folder, security);
        IO_STATUS_BLOCK io {};
        return create(handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
            FILE_ATTRIBUTE_NORMAL, share, disposition,
            options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT
                | FILE_OPEN_FOR_BACKUP_INTENT,
            nullptr, 0);
    }

    // OBJ_DONT_REPARSE, or 0 where the system refuses it as an invalid parameter (older
    // systems; FILE_OPEN_REPARSE_POINT still keeps the last part from being followed).
    // Found out once, by opening the first folder asked about again through the flag, and
    // kept in a static whose first initialisation the language makes safe between threads:
    // no later refusal, for whatever reason, can take the flag away from other threads.
    ULONG dontReparseFlag(HANDLE folder)
    {
        static const ULONG flag = [folder] {
            HANDLE probe = INVALID_HANDLE_VALUE;
            const NTSTATUS status = createRelative(folder, QString(), OBJ_DONT_REPARSE,
                FILE_READ_ATTRIBUTES, anyShare, FILE_OPEN, 0, nullptr, &probe);
            if (status >= 0)
                CloseHandle(probe);
            return status == STATUS_INVALID_PARAMETER ? ULONG(0) : ULONG(OBJ_DONT_REPARSE);
        }();
        return flag;
    }

    // Opens `name` (one part, or empty for the folder itself) relative to `folder`. Never
    // follows a reparse point: with OBJ_DONT_REPARSE none is gone through, and the object
    // opened is the reparse point itself, not its target.
    HANDLE openRelative(HANDLE folder, const QString& name, ACCESS_MASK access, ULONG share,
        ULONG disposition, ULONG options, DWORD* error, PSECURITY_DESCRIPTOR security = nullptr)
    {
        HANDLE handle = INVALID_HANDLE_VALUE;
        const NTSTATUS status = createRelative(folder, name, dontReparseFlag(folder), access, share,
            disposition, options, security, &handle);
        if (status < 0) {
            *error = win32Error(status);
            return INVALID_HANDLE_VALUE;
        }
        return handle;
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

Folder Folder::makeFolder(
    const QString& name, FolderAccess access, QString* error, bool* existed) const
{
    if (existed)
        *existed = false;
    if (!accepts(name)) {
        *error = QStringLiteral("not a folder name: ") + name;
        return Folder();
    }
    // A folder in a user's profile inherits the profile's access list, as one the user made.
    const bool inherits = access == FolderAccess::UserOwned;
    const Security security(access == FolderAccess::Private ? privateFolder : sharedFolder);
    if (!inherits && !security.descriptor) {
        *error = win32SystemError(
            QStringLiteral("cannot prepare the access list for"), childPath(name), GetLastError());
        return Folder();
    }
    // FILE_CREATE fails on anything already there, a link or junction included.
    DWORD code = 0;
    const HANDLE handle = openRelative(handleOf(native), name, folderAccess, folderShare,
        FILE_CREATE, FILE_DIRECTORY_FILE, &code, inherits ? nullptr : security.descriptor);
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

namespace
{

    // What FSCTL_GET_REPARSE_POINT gives for a junction (mount point) or a symbolic link;
    // the system's headers keep its definition to the driver kit.
    struct ReparseData {
        ULONG tag;
        USHORT dataLength;
        USHORT reserved;
        USHORT substituteOffset;
        USHORT substituteLength;
        USHORT printOffset;
        USHORT printLength;
    };
    constexpr ULONG symlinkRelative = 1;

    // The target of the reparse point open as `handle`, as a path ("C:\x", "\\server\share\x"
    // or, for a relative symbolic link, as it is written).
    bool reparseTarget(HANDLE handle, QString* target, bool* relative)
    {
        std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
        DWORD size = 0;
        if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                DWORD(buffer.size()), &size, nullptr)
            || size < sizeof(ReparseData))
            return false;
        ReparseData data;
        std::memcpy(&data, buffer.data(), sizeof data);
        size_t names = sizeof data;
        *relative = false;
        if (data.tag == IO_REPARSE_TAG_SYMLINK) {
            ULONG flags = 0;
            std::memcpy(&flags, buffer.data() + names, sizeof flags);
            names += sizeof flags;
            *relative = (flags & symlinkRelative) != 0;
        } else if (data.tag != IO_REPARSE_TAG_MOUNT_POINT) {
            return false;
        }
        if (names + data.substituteOffset + data.substituteLength > size)
            return false;
        QString name(int(data.substituteLength / sizeof(wchar_t)), Qt::Uninitialized);
        std::memcpy(
            name.data(), buffer.data() + names + data.substituteOffset, data.substituteLength);
        if (name.startsWith(QLatin1String("\\??\\UNC\\")))
            name = QStringLiteral("\\\\") + name.mid(8);
        else if (name.startsWith(QLatin1String("\\??\\")))
            name = name.mid(4);
        *target = name;
        return !name.isEmpty();
    }

} // namespace

bool Folder::adminLinkTarget(
    const QString& name, QString* target, QString* error, bool* unsafe) const
{
    *unsafe = false;
    *error = QStringLiteral("cannot read the link ") + childPath(name);
    if (!accepts(name))
        return false;
    // Held without sharing deletion while it is judged and read: no one can swap it meanwhile.
    DWORD code = 0;
    const HANDLE handle = openRelative(handleOf(native), name, FILE_READ_ATTRIBUTES | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, 0, &code);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool judged = GetSecurityInfo(handle, SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &acl, nullptr, &descriptor)
        == ERROR_SUCCESS;
    QString folderOwner;
    const bool trusted = judged && acl && isTrustedAccount(owner) && !untrustedWriter(acl)
        && isOwnedBySystem(&folderOwner);
    LocalFree(descriptor);
    bool relative = false;
    QString spelled;
    const bool read = trusted && reparseTarget(handle, &spelled, &relative);
    CloseHandle(handle);
    if (judged && !trusted) {
        *unsafe = true;
        *error = QStringLiteral("a link another user could have made: ") + childPath(name);
        return false;
    }
    if (!read)
        return false;
    *target = relative
        ? QDir::toNativeSeparators(QDir::cleanPath(folderPath + QLatin1Char('\\') + spelled))
        : spelled;
    return true;
}

namespace
{

    // Whether the file open as `handle` is a file on a disk with one name, owned by the
    // running user or by Administrators.
    bool isOwnFile(HANDLE handle)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        if (GetFileType(handle) != FILE_TYPE_DISK || !informationOf(handle, &info)
            || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
            || info.nNumberOfLinks != 1)
            return false;
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                nullptr, nullptr, &descriptor)
            != ERROR_SUCCESS)
            return false;
        const bool own
            = owner && (isOwnAccount(owner) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
        LocalFree(descriptor);
        return own;
    }

} // namespace

int Folder::createPrivateFile(const QString& name, QString* error, bool* existed) const
{
    *existed = false;
    *error = QStringLiteral("cannot create ") + childPath(name);
    if (!accepts(name))
        return -1;
    std::vector<char> user = ownUser();
    wchar_t* sid = nullptr;
    if (!userSid(user) || !ConvertSidToStringSidW(userSid(user), &sid))
        return -1;
    // Only this user and Administrators, nothing inherited from the folder.
    const QString sddl
        = QStringLiteral("D:P(A;;FA;;;%1)(A;;FA;;;BA)").arg(QString::fromWCharArray(sid));
    LocalFree(sid);
    const Security security(wide(sddl));
    if (!security.descriptor)
        return -1;
    // FILE_CREATE never opens what is there, a link included.
    DWORD code = 0;
    const HANDLE handle = openRelative(handleOf(native), name, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ, FILE_CREATE, FILE_NON_DIRECTORY_FILE, &code, security.descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        *existed = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        *error = win32SystemError(QStringLiteral("cannot create"), childPath(name), code);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

int Folder::openOwnFileForAppend(const QString& name, QString* error, bool* missing) const
{
    *missing = false;
    *error = QStringLiteral("cannot open ") + childPath(name);
    if (!accepts(name))
        return -1;
    DWORD code = 0;
    const HANDLE handle = openRelative(handleOf(native), name,
        FILE_APPEND_DATA | READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_OPEN,
        FILE_NON_DIRECTORY_FILE, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        *error = win32SystemError(QStringLiteral("cannot open"), childPath(name), code);
        return -1;
    }
    if (!isOwnFile(handle)) {
        CloseHandle(handle);
        *error = QStringLiteral("refused, not a file of this user's own with one name: ")
            + childPath(name);
        return -1;
    }
    const int fd
        = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

// Windows keeps no mode bits: the permissions are left to the folder's access list, as
// setFileMode leaves them.
int Folder::createFile(const QString& name, FileIdentity* identity, QString* error, bool* existed,
    QFileDevice::Permissions) const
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
        *identity = identityOf(handle, info);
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

namespace
{

    // Renames `from` to `to` within `folder` by the file's own handle: the new name is never
    // resolved by path, and a link at `to` is replaced itself, never its target.
    bool renameWithin(HANDLE folder, const QString& from, const QString& to, bool replace,
        const QString& shown, QString* error, bool* existed)
    {
        DWORD code = 0;
        HANDLE handle = INVALID_HANDLE_VALUE;
        retryWhileHeld([&] {
            handle = openRelative(
                folder, from, DELETE | FILE_READ_ATTRIBUTES, anyShare, FILE_OPEN, 0, &code);
            SetLastError(code);
            return handle != INVALID_HANDLE_VALUE;
        });
        if (handle == INVALID_HANDLE_VALUE) {
            *error = win32SystemError(QStringLiteral("cannot open"), shown + from, code);
            return false;
        }
        static const auto setInformation
            = fromNtdll<NtSetInformationFileFn>("NtSetInformationFile");
        const int nameBytes = int(to.size() * sizeof(wchar_t));
        std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = replace ? TRUE : FALSE;
        rename->RootDirectory = folder;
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
        if (existed)
            *existed = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
        if (!renamed)
            *error = win32SystemError(QStringLiteral("cannot rename to"), shown + to, code);
        return renamed;
    }

} // namespace

bool Folder::rename(const QString& from, const QString& to, QString* error) const
{
    return mayRename(from, to, error)
        && renameWithin(handleOf(native), from, to, true, childPath(QString()), error, nullptr);
}

bool Folder::renameNew(const QString& from, const QString& to, QString* error, bool* existed) const
{
    *existed = false;
    return mayRename(from, to, error)
        && renameWithin(handleOf(native), from, to, false, childPath(QString()), error, existed);
}

bool Folder::makeLink(const QString& name, const QString& target, QString* error) const
{
    // A shell link is written by the shell's own object, which takes only a path; the name
    // is a fresh one in a folder held open, so nothing can be swapped in under it.
    if (accepts(name) && QFile::link(target, childPath(name)))
        return true;
    *error = QStringLiteral("cannot make ") + childPath(name);
    return false;
}

void Folder::giveOwnerTo(int) const
{
    // The file took its access list from this folder when it was made.
}

QString Folder::accessText() const
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!isOpen()
        || GetSecurityInfo(handleOf(native), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
               nullptr, nullptr, nullptr, &descriptor)
            != ERROR_SUCCESS)
        return QString();
    wchar_t* text = nullptr;
    QString kept;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        kept = QString::fromWCharArray(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return kept;
}

bool Folder::restoreAccess(const QString& text, QString* error) const
{
    const Security security(wide(text));
    DWORD code = security.descriptor ? ERROR_SUCCESS : GetLastError();
    const HANDLE handle = code == ERROR_SUCCESS && isOpen()
        ? openRelative(handleOf(native), QString(), READ_CONTROL | WRITE_DAC, anyShare, FILE_OPEN,
            FILE_DIRECTORY_FILE, &code)
        : INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE) {
        if (!SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, security.descriptor))
            code = GetLastError();
        CloseHandle(handle);
    }
    if (handle != INVALID_HANDLE_VALUE && code == ERROR_SUCCESS)
        return true;
    *error = win32SystemError(QStringLiteral("cannot set the permissions of"), folderPath, code);
    return false;
}

std::uint64_t Folder::lastWritten(const QString& name) const
{
    DWORD code = 0;
    const HANDLE handle = accepts(name)
        ? openRelative(handleOf(native), name, FILE_READ_ATTRIBUTES, anyShare, FILE_OPEN, 0, &code)
        : INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info;
    std::uint64_t written = 0;
    if (handle != INVALID_HANDLE_VALUE && informationOf(handle, &info))
        written = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32)
            | info.ftLastWriteTime.dwLowDateTime;
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return written;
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
    if (informationOf(handle, &info) && identityOf(handle, info) == identity) {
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
    const bool trusted = isTrustedAccount(sid);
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
