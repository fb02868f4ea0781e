#include "platform/logfile.h"

#include "platform/win32error.h"
#include "platform/win32path.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <lmcons.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace
{

const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The running user's SID, in the token's own buffer.
std::vector<char> tokenUser()
{
    std::vector<char> buffer;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return buffer;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        buffer.clear();
    CloseHandle(token);
    return buffer;
}

PSID userSid(std::vector<char>& buffer)
{
    return buffer.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

int descriptorOf(HANDLE handle, int flags)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

} // namespace

namespace Platform
{

int createPrivateFile(const QString& path, QString* error, bool* existed)
{
    *existed = false;
    std::vector<char> user = tokenUser();
    wchar_t* sid = nullptr;
    if (!userSid(user) || !ConvertSidToStringSidW(userSid(user), &sid)) {
        *error = win32SystemError(QStringLiteral("cannot create"), path, GetLastError());
        return -1;
    }
    // Only this user and Administrators, nothing inherited from the folder.
    const QString sddl = QStringLiteral("D:P(A;;FA;;;%1)(A;;FA;;;BA)")
                             .arg(QString::fromWCharArray(sid));
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            wide(sddl), SDDL_REVISION_1, &descriptor, nullptr)) {
        *error = win32SystemError(QStringLiteral("cannot create"), path, GetLastError());
        return -1;
    }
    SECURITY_ATTRIBUTES attributes { sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE };
    // CREATE_NEW never opens what is there, a link included.
    const HANDLE handle = CreateFileW(wide(win32LongPath(path)), GENERIC_WRITE, FILE_SHARE_READ,
        &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD code = GetLastError();
    LocalFree(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        *existed = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        *error = win32SystemError(QStringLiteral("cannot create"), path, code);
        return -1;
    }
    const int fd = descriptorOf(handle, _O_WRONLY);
    if (fd < 0)
        *error = QStringLiteral("cannot create ") + path;
    return fd;
}

int openOwnFileForAppend(const QString& path, QString* error, bool* missing)
{
    *missing = false;
    const HANDLE handle = CreateFileW(wide(win32LongPath(path)),
        FILE_APPEND_DATA | SYNCHRONIZE | READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *missing = code == ERROR_FILE_NOT_FOUND;
        *error = win32SystemError(QStringLiteral("cannot open"), path, code);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    bool own = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)
        && !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        && info.nNumberOfLinks == 1;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (own
        && GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
               nullptr, nullptr, &descriptor)
            == ERROR_SUCCESS) {
        std::vector<char> user = tokenUser();
        own = owner
            && ((userSid(user) && EqualSid(owner, userSid(user)))
                || IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    } else {
        own = false;
    }
    LocalFree(descriptor);
    if (!own) {
        CloseHandle(handle);
        *error = QStringLiteral("refused, not a file of this user's own with one name: ") + path;
        return -1;
    }
    const int fd = descriptorOf(handle, _O_WRONLY | _O_APPEND);
    if (fd < 0)
        *error = QStringLiteral("cannot open ") + path;
    return fd;
}

QString userName()
{
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    return GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QString();
}

bool isElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation {};
    DWORD size = sizeof(elevation);
    const bool elevated
        = GetTokenInformation(token, TokenElevation, &elevation, size, &size) && elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

const char* lineEnd()
{
    return "\r\n";
}

} // namespace Platform
