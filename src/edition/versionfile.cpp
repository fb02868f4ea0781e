/*
 * Reads and checks the version text that names an installed version's folder. readVersionFile
 * reads a bounded amount through SideFileText::read, decodes it as UTF-8, removes every double
 * quote and trims the result. isVersionText then allows only 1 to 32 ASCII letters, digits, ".",
 * "-" and "_" that also form a valid Windows name. readInstallerVersion tries the file beside the
 * Installer before the one in the working directory.
 */
#include "edition/versionfile.h"

#include "edition/windowsname.h"
#include "package/sidefile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace
{

constexpr int longestVersion = 32;
// Far more than quotes and blanks around a version ever take.
constexpr qint64 longestVersionFile = 64 * 1024;

bool isVersionCharacter(QChar c)
{
    const ushort u = c.unicode();
    // The bounds are ASCII, so accented or full-width letters fail.
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '.'
        || u == '-' || u == '_';
}

} // namespace

bool isVersionText(const QString& text)
{
    if (text.isEmpty() || text.size() > longestVersion)
        return false;
    for (QChar c : text) {
        if (!isVersionCharacter(c))
            return false;
    }
    // The character set alone would admit "1.2." (trailing dot) or "CON" (device name); the
    // Windows name check refuses both.
    return isValidWindowsName(text);
}

QString readVersionFile(const QString& path)
{
    QByteArray bytes;
    QString error;
    if (SideFileText::read(path, longestVersionFile, &bytes, &error)
        != SideFileText::Outcome::Read)
        return QString();
    // For example, content "\"1.2.3\"\r\n" becomes "1.2.3".
    const QString text = QString::fromUtf8(bytes).remove(QLatin1Char('"')).trimmed();
    return isVersionText(text) ? text : QString();
}

QString readInstallerVersion(const QString& appDir, QString* from)
{
    const QStringList candidates { QString(appDir + QStringLiteral("/version")),
        QDir::current().absoluteFilePath(QStringLiteral("version")) };
    for (const QString& path : candidates) {
        const QString text = readVersionFile(path);
        // A file that exists but holds an unusable text reads as empty, so the next candidate is
        // still tried.
        if (!text.isEmpty()) {
            if (from)
                *from = QDir::toNativeSeparators(path);
            return text;
        }
    }
    return QString();
}
