/*
 * Windows answers to the session questions, read from the process itself: the command line as
 * GetCommandLineW holds it, and the account from the process token's user, compared with
 * LocalSystem. A desktop counts as interactive unless the process is in session 0, runs as that
 * account, or has a window station that reports itself not visible. A query that fails rules
 * nothing out. The all-users folders come from the known-folder API, which creates them if they
 * are absent, and are returned with forward slashes.
 */
#include "platform/session.h"

#include <QDir>

#include <windows.h>

#include <shlobj.h>

namespace Platform
{

QString wholeCommandLine()
{
    return QString::fromWCharArray(GetCommandLineW());
}

bool runsAsSystem()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    // The union gives TOKEN_USER the alignment it needs, and the bytes reserve room for the
    // largest SID after it, so one fixed buffer takes any answer without a size query first.
    union {
        TOKEN_USER user;
        BYTE bytes[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    } buffer;
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenUser, &buffer, sizeof buffer, &size);
    CloseHandle(token);
    return known && IsWellKnownSid(buffer.user.User.Sid, WinLocalSystemSid);
}

bool hasInteractiveDesktop()
{
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0)
        return false;
    if (runsAsSystem())
        return false;
    USEROBJECTFLAGS flags {};
    const HWINSTA station = GetProcessWindowStation();
    if (station
        && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)
        && !(flags.dwFlags & WSF_VISIBLE))
        return false;
    return true;
}

void prepareHeadless() { }

QString allUsersShellFolder(QStandardPaths::StandardLocation location)
{
    const KNOWNFOLDERID& id = location == QStandardPaths::DesktopLocation
        ? FOLDERID_PublicDesktop
        : FOLDERID_CommonPrograms;
    wchar_t* path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

} // namespace Platform
