#include "platform/singleinstance.h"

#include <QDir>

#include <windows.h>

#include <vector>

namespace Platform
{

namespace
{

    // The user of the process's token, in the token's own buffer.
    std::vector<char> userOf(HANDLE token)
    {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<char> buffer(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            buffer.clear();
        return buffer;
    }

    bool sameUser(std::vector<char>& one, std::vector<char>& other)
    {
        return !one.empty() && !other.empty()
            && EqualSid(reinterpret_cast<TOKEN_USER*>(one.data())->User.Sid,
                reinterpret_cast<TOKEN_USER*>(other.data())->User.Sid);
    }

    bool isElevatedOrSystem(HANDLE token, std::vector<char>& user)
    {
        TOKEN_ELEVATION elevation {};
        DWORD size = sizeof elevation;
        return (GetTokenInformation(token, TokenElevation, &elevation, size, &size)
                   && elevation.TokenIsElevated)
            || (!user.empty()
                && IsWellKnownSid(
                    reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, WinLocalSystemSid));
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
    HANDLE own = nullptr;
    std::vector<char> server = userOf(token);
    std::vector<char> self;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) {
        self = userOf(own);
        CloseHandle(own);
    }
    const bool trusted = sameUser(server, self) || isElevatedOrSystem(token, server);
    CloseHandle(token);
    return trusted;
}

} // namespace Platform
