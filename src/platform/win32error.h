#pragma once

#include <QString>

#include <windows.h>

// Windows only. The system's own words for `code`.
inline QString win32SystemWords(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
            | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString words
        = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(text);
    return words;
}

// Windows only. "<what> <path>: <the system's own words for `code`>".
inline QString win32SystemError(const QString& what, const QString& path, DWORD code)
{
    return what + QLatin1Char(' ') + path + QStringLiteral(": ") + win32SystemWords(code);
}
