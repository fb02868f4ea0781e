#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// Windows only. "\\?\" before an absolute path lifts the 260-character limit of the
// Win32 file functions, and their own clean-up of the path, so the path is cleaned here:
// "C:\dir" -> "\\?\C:\dir", "\\server\share" -> "\\?\UNC\server\share".
inline QString win32LongPath(const QString& path)
{
    if (QDir::toNativeSeparators(path).startsWith(QLatin1String("\\\\?\\")))
        return QDir::toNativeSeparators(path);
    const QString native
        = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    return QStringLiteral("\\\\?\\") + native;
}
