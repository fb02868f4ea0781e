/*
 * Asks Windows for the account name and for the elevation of the process token; a failed query
 * gives an empty name or not elevated, and lines end in CRLF.
 */
#include "platform/logfile.h"

#include <windows.h>

#include <lmcons.h>

namespace Platform
{

QString userName()
{
    // UNLEN is the longest user name; size counts characters including the terminator, and a
    // longer name makes the call fail.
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
