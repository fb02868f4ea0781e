/*
 * Windows side of the single-instance guard: the lock file goes in the user's temporary folder,
 * and the local server is a bare named-pipe name. isOwnInstance asks the pipe for its server's
 * process and opens that process's token. It accepts the server only when the token's user is this
 * account, or the token is elevated or belongs to LocalSystem. Any failing step answers false.
 */
#include "platform/singleinstance.h"

#include "platform/trustedaccount_win.h"

#include <QDir>

#include <windows.h>

#include <vector>

namespace Platform
{

namespace
{

    // Either test is enough. The user buffer is the one already read from the same token, and an
    // empty buffer fails only the second test.
    bool isElevatedOrSystem(HANDLE token, std::vector<char>& user)
    {
        TOKEN_ELEVATION elevation {};
        DWORD size = sizeof elevation;
        return (GetTokenInformation(token, TokenElevation, &elevation, size, &size)
                   && elevation.TokenIsElevated)
            || (userSid(user) && IsWellKnownSid(userSid(user), WinLocalSystemSid));
    }

} // namespace

bool singleInstancePlace(const QString& name, QString* lockPath, QString* serverName)
{
    // The temporary folder is the user's own on Windows; the server is a named pipe, whose
    // name anyone may take first: isOwnInstance() tells.
    *lockPath = QDir::temp().filePath(name + QStringLiteral(".lock"));
    *serverName = name;
    return true;
}

bool isOwnInstance(qintptr descriptor)
{
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(descriptor), &pid))
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    HANDLE token = nullptr;
    const bool opened = process && OpenProcessToken(process, TOKEN_QUERY, &token);
    if (process)
        CloseHandle(process);
    if (!opened)
        return false;
    std::vector<char> server = tokenUser(token);
    const bool trusted = isOwnAccount(userSid(server)) || isElevatedOrSystem(token, server);
    CloseHandle(token);
    return trusted;
}

} // namespace Platform
